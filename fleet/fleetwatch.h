#pragma once

#include "fleet/fleetmonitor.h"
#include "fleet/watchsnapshot.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>

// The readings behind `lumoractl watch`: the fleet view's readings (a FleetMonitor) of every
// device of a hosts file, a round every few seconds, the file followed as it changes, and
// what each device's readings came to. What it serves is published as a WatchSnapshot that
// another thread may take at any moment.
//
// The hosts file: read again whenever its bytes change. While it has lines that are not hosts,
// or cannot be read, the last list read whole is kept (at the start: its good hosts) and the
// snapshot says so: a half-edited line never drops a device's series.
class FleetWatch : public QObject
{
    Q_OBJECT
public:
    FleetWatch(const QString &hostsFile, int everySeconds, int timeoutMs, int maxJobs,
               QObject *parent = nullptr);

    // Reads the file and starts the first round; then every everySeconds.
    void start();
    // The last published state; safe from any thread.
    std::shared_ptr<const WatchSnapshot> snapshot() const;

private:
    struct Counts {
        QDateTime lastSuccess;
        quint64 readings = 0;
        QMap<QString, quint64> failures;
    };
    void followFile();
    void startRound();
    void readAll();
    void take(int index);
    void publishSoon();
    void publish();

    QString hostsFile;
    int everySeconds;
    FleetMonitor monitor;
    QByteArray fileBytes;
    bool fileSeen = false; // read at least once
    bool hostsReadable = true;
    QStringList badLines;
    QHash<QString, Counts> counts; // by the host's display(), of every host listed so far
    QDateTime lastSuccess;
    quint64 readings = 0;
    QMap<QString, quint64> failures;
    QElapsedTimer round;
    double roundSeconds = -1;
    qint64 startedSecs;
    QTimer fileTimer;
    QTimer roundTimer;
    QTimer publishTimer;
    mutable std::mutex mutex;
    std::shared_ptr<const WatchSnapshot> current;
};
