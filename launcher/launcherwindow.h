#pragma once

#include "launcher/versionlist.h"

#include <QMap>
#include <QNetworkReply>
#include <QSet>
#include <QWidget>

class QHTTP;
class SignedListFetch;
class QTextBrowser;
class QTimer;

// Kelvane's window: checks the version list, brings the working directory's files up to
// date, starts the main program and quits.
class LauncherWindow : public QWidget
{
    Q_OBJECT
public:
    // updateKey: the public key that must have signed the version list (empty: unsigned).
    explicit LauncherWindow(const QByteArray &updateKey, QWidget *parent = nullptr);

    static constexpr int inactivityMs = 15000; // the list and each download
    static constexpr int maxRedirects = 5;

public slots:
    void hp_over(QByteArray data, int code);
    void over(QByteArray data, int code, QString name, QString path);
    void error(QNetworkReply::NetworkError er, int code);
    void timeout();

private:
    void log(const QString &line);
    void startProgram();
    void download(int index, const VersionEntry &entry);
    bool store(const VersionEntry &entry, const QByteArray &data);

    QString list_url;
    int local_vs = 0;
    QString prog_name;
    SignedListFetch *list_client = nullptr;
    QMap<int, QString> pending;
    QMap<int, VersionEntry> entries;
    QSet<int> failed;
    bool anyFailed = false;
    QTimer *quit_timer = nullptr;
    QTextBrowser *textBrowser = nullptr;
};
