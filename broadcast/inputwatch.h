#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

#ifdef Q_OS_LINUX
class PulseSources;
#else
#include <QFutureWatcher>
#endif

// The names of the audio inputs, kept current without asking the platform on the calling
// thread at every turn. On Linux they are the audio server's sources, which the server reports
// as they change; elsewhere the platform is asked once a second in a worker. names() hands
// over the latest list.
class InputWatch : public QObject
{
    Q_OBJECT
public:
    explicit InputWatch(QObject *parent = nullptr);
    ~InputWatch() override;

    // Every input but the default one, in the platform's order. Read at construction; kept
    // current from then on.
    QStringList names() const { return latest; }

private:
    QStringList latest;
    QTimer timer;
#ifdef Q_OS_LINUX
    void connectServer();
    void serverLost();

    std::unique_ptr<PulseSources> sources;
    bool told = false; // that the server is out of reach
#else
    static QStringList listInputs();
    void refresh();

    QFutureWatcher<QStringList> reading;
#endif
};
