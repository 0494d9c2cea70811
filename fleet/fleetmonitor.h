#pragma once

#include "fleet/fleetlist.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <optional>

class DeviceJob;

// What the last reading of one device said: a row of the fleet view.
struct FleetRow {
    enum State { Unread, Online, Offline };
    FleetHost host;
    State state = Unread;
    QString reason; // why it is offline
    QString vsCode;
    QString sn;
    std::optional<double> clockOffset; // device clock minus this machine's, in seconds
    int plans = 0;
    int tasks = 0;
    int files = 0;
    QDateTime updated; // when the reading ended
};

// A device an operator should look at: offline, or its clock off by more than 5 s.
bool rowStandsOut(const FleetRow &row);

// The fleet view's devices and what each said last: the list (kept in its hosts file), and
// readings of every device in the background, as `lumoractl status` reads them, a bounded
// number at once, so that a dead or hung device fails on its own timeout and holds up no other.
class FleetMonitor : public QObject
{
    Q_OBJECT
public:
    explicit FleetMonitor(const QString &listFile, QObject *parent = nullptr);

    // False with why when the list's file cannot be read; the list is empty then.
    bool load(QString *error);
    const QList<FleetRow> &rows() const { return table; }
    int indexOf(const FleetHost &host) const;
    bool add(const QString &text, QString *error);
    bool remove(const QList<FleetHost> &hosts, QString *error);
    bool import(const QString &path, int *added, QString *error);

    // Reads every device that is not being read already; only the given ones with a list.
    void refresh(const QList<FleetHost> &only = {});
    // Reads all devices every intervalMs (0: stops).
    void refreshEvery(int intervalMs);
    bool isReading(const FleetHost &host) const { return reading.contains(host.display()); }
    // How long a device may leave a request unanswered before it counts as offline.
    void setTimeout(int ms) { timeoutMs = ms; }
    void setMaxReadings(int n) { maxJobs = n; }

signals:
    void listChanged();         // rows added or removed: the table is built anew
    void rowUpdated(int index); // a reading of that row ended
    void readingsFinished();    // nothing is being read any more

private:
    void rebuild();
    void launchMore();
    void take(DeviceJob *job);

    FleetList list;
    QList<FleetRow> table;
    QSet<QString> reading;    // hosts being read or waiting to be, by display()
    QList<FleetHost> waiting; // in the order asked for
    int running = 0;
    QTimer timer;
    int timeoutMs;
    int maxJobs;
};
