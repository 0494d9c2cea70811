#pragma once

#include "fleet/cli.h"
#include "fleet/fleetlist.h"
#include "fleet/fleetrow.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QTimer>

class FleetReader;

// The fleet view's devices and what each said last: the list (kept in its hosts file), and
// readings of every device in the background (a FleetReader on a thread of its own), so that a
// dead or hung device fails on its own timeout and holds up neither another nor the window.
class FleetMonitor : public QObject
{
    Q_OBJECT
public:
    // maxJobs: devices read at once (within this process's open files); by default as many as
    // lumoractl reads.
    explicit FleetMonitor(const QString &listFile, QObject *parent = nullptr,
                          int maxJobs = CliOptions::defaultJobs);
    ~FleetMonitor() override;

    // False with why when the list's file cannot be read; the list is empty then.
    bool load(QString *error);
    const QList<FleetRow> &rows() const { return table; }
    // The list file's lines that are not hosts; the good ones are listed all the same.
    QList<HostsFile::BadLine> badLines() const { return list.badLines(); }
    // Why the list's file could not be read when it was last read; empty when it could.
    QString unreadable() const { return readError; }
    int indexOf(const FleetHost &host) const;
    // Each change reads the file again first (see FleetList).
    bool add(const QString &text, QString *error);
    bool remove(const QList<FleetHost> &hosts, QString *error);
    bool import(const QString &path, int *added, QString *skipped, QString *error);

    // Reads every device that is not being read already; only the given ones with a list.
    // Reading them all reads the list's file again first when it changed on disk.
    void refresh(const QList<FleetHost> &only = {});
    // Reads all devices every intervalMs (0: stops).
    void refreshEvery(int intervalMs);
    bool isReading(const FleetHost &host) const { return reading.contains(host.display()); }
    // How long a device may leave a request unanswered before it counts as offline.
    void setTimeout(int ms) { timeoutMs = ms; }

signals:
    void listChanged();         // rows added or removed, or bad lines: the table is built anew
    void rowUpdated(int index); // a reading of that row ended
    void readingsFinished();    // nothing is being read any more

private:
    void rebuild();
    void take(const QList<FleetRow> &read);

    FleetList list;
    QString readError;
    QList<FleetRow> table;
    QHash<QString, int> rowOf; // place in table, by display()
    QSet<QString> reading;     // hosts being read or waiting to be, by display()
    QTimer timer;
    int timeoutMs;
    QThread thread;
    FleetReader *reader;
};
