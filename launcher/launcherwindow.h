#pragma once

#include "launcher/updateset.h"
#include "launcher/versionlist.h"

#include <QMap>
#include <QNetworkReply>
#include <QSet>
#include <QWidget>

#include <memory>

class QHTTP;
class QLockFile;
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
    ~LauncherWindow() override;

    static constexpr int inactivityMs = 15000; // the list and each download
    static constexpr int maxRedirects = 5;
    // How long a second launcher in the same folder waits for the first before it quits.
    static constexpr int lockWaitMs = 3000;
    // However steady the progress: the list (with its signature) and each download are given
    // up after these, and the installed program starts.
    static constexpr int listLimitMs = LV_LIST_LIMIT_MS;
    static constexpr int downloadLimitMs = LV_DOWNLOAD_LIMIT_MS;
    // A download larger than this fails: a program file, not a device reply (1 GiB).
    static constexpr qint64 downloadCap = LV_DOWNLOAD_CAP_BYTES;

public slots:
    void hp_over(QByteArray data, int code);
    void over(QByteArray data, int code, QString name, QString path);
    void error(QNetworkReply::NetworkError er, int code);
    void timeout();

private:
    void log(const QString &line);
    void startProgram();
    bool takesVersion(const VersionList &list);
    bool namesUsable(const VersionList &list);
    void download(int index, const VersionEntry &entry);
    void finishUpdate();

    QString list_url;
    int local_vs = 0;
    QString prog_name;
    bool signedLists = false;
    SignedListFetch *list_client = nullptr;
    QMap<int, QString> pending;
    QMap<int, QString> failed; // download index -> the error's name
    bool anyFailed = false;
    int new_vs = 0;
    std::unique_ptr<UpdateSet> update;
    QTimer *quit_timer = nullptr;
    std::unique_ptr<QLockFile> lock;
    QTextBrowser *textBrowser = nullptr;
};
