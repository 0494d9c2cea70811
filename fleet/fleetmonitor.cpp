/*
 * Keeps a row for each listed host and fills it from readings made on another thread. refresh()
 * marks hosts as being read and posts them to the reader; its rows come back through a queued
 * signal to take(), which clears the marks and updates the table. The table, its index and the
 * marks are thus touched on this object's thread only and need no lock. Changes to the list must
 * be followed by rebuild(), or rowOf no longer matches it.
 */
#include "fleet/fleetmonitor.h"

#include "fleet/epolldispatcher.h"
#include "fleet/fleetreader.h"
#include "fleet/openfiles.h"

FleetMonitor::FleetMonitor(const QString &listFile, QObject *parent, int maxJobs)
    : QObject(parent), list(listFile), timeoutMs(CliOptions().timeoutMs()),
      reader(new FleetReader(jobsWithinOpenFiles(maxJobs, openFileLimit())))
{
    connect(&timer, &QTimer::timeout, this, [this] { refresh(); });
    // Possible only because the reader was made without a parent: Qt does not move an object that
    // has one.
    reader->moveToThread(&thread);
    connect(&thread, &QThread::started, reader, &FleetReader::giveWay);
    connect(&thread, &QThread::finished, reader, &QObject::deleteLater);
    connect(reader, &FleetReader::rowsRead, this, &FleetMonitor::take);
    thread.setObjectName(QStringLiteral("fleet readings"));
    // A thread takes an event dispatcher only before it starts. With none given here, Qt makes its
    // default one.
    if (QAbstractEventDispatcher *loop = eventDispatcherForManySockets())
        thread.setEventDispatcher(loop); // thousands of sockets at once
    thread.start();
}

// Readings still under way are dropped with the reader, in its thread.
FleetMonitor::~FleetMonitor()
{
    thread.quit();
    // Destroying a QThread that still runs ends the program, so this blocks until the thread has
    // left its loop.
    thread.wait();
}

bool FleetMonitor::load(QString *error)
{
    readError.clear();
    const bool ok = list.load(&readError);
    *error = readError;
    rebuild();
    return ok;
}

int FleetMonitor::indexOf(const FleetHost &host) const
{
    return rowOf.value(host.display(), -1);
}

bool FleetMonitor::add(const QString &text, QString *error)
{
    const bool ok = list.add(text, error);
    rebuild(); // hosts added by hand meanwhile are shown (and read) too
    if (ok)
        refresh();
    return ok;
}

// A reading of a removed host is not stopped; take() drops its row when it arrives.
bool FleetMonitor::remove(const QList<FleetHost> &hosts, QString *error)
{
    const bool ok = list.remove(hosts, error);
    rebuild();
    return ok;
}

bool FleetMonitor::import(const QString &path, int *added, QString *skipped, QString *error)
{
    const bool ok = list.import(path, added, skipped, error);
    rebuild();
    if (ok)
        refresh();
    return ok;
}

// Rows keep what was read of a device that stays listed.
void FleetMonitor::rebuild()
{
    // indexOf() still needs the old table and index during the loop, so both are replaced only
    // after it. Row numbers obtained earlier are stale once this returns.
    QList<FleetRow> rows;
    QHash<QString, int> places;
    for (const FleetHost &h : list.hosts()) {
        const int old = indexOf(h);
        FleetRow row = old >= 0 ? table[old] : FleetRow();
        row.host = h;
        places.insert(h.display(), rows.size());
        rows << row;
    }
    table = rows;
    rowOf = places;
    emit listChanged();
}

void FleetMonitor::refresh(const QList<FleetHost> &only)
{
    if (only.isEmpty() && list.changedOnDisk()) { // edited by hand
        readError.clear();
        list.load(&readError);
        rebuild();
    }
    QList<FleetHost> asked;
    for (const FleetHost &h : only.isEmpty() ? list.hosts() : only) {
        // A host still queued or being read is not asked again, so a timer shorter than a slow
        // device's timeout piles up no readings.
        if (reading.contains(h.display()))
            continue;
        reading.insert(h.display());
        asked << h;
    }
    if (asked.isEmpty())
        return;
    // Copied, as the lambda runs later on the reader's thread; setTimeout() affects the next
    // refresh, not this one.
    const int timeout = timeoutMs;
    QMetaObject::invokeMethod(reader, [r = reader, asked, timeout] { r->read(asked, timeout); });
}

void FleetMonitor::refreshEvery(int intervalMs)
{
    // The first reading comes after one full interval, not at once.
    if (intervalMs > 0)
        timer.start(intervalMs);
    else
        timer.stop();
}

void FleetMonitor::take(const QList<FleetRow> &read)
{
    for (const FleetRow &row : read) {
        // Cleared before the row is looked up: a removed host that kept its mark would never be
        // read again if listed anew, and readingsFinished() would not come.
        reading.remove(row.host.display());
        const int index = indexOf(row.host);
        if (index < 0)
            continue; // removed meanwhile
        FleetRow &shown = table[index];
        if (row.state == FleetRow::Online) {
            // The list may have been edited since the reading was posted, so the host stays as the
            // table has it now.
            const FleetHost asEntered = shown.host;
            shown = row;
            shown.host = asEntered;
        } else { // what was read of it before stays
            // Only the outcome of the attempt is copied: a device last read with 12 plans turns
            // offline and still shows 12, while updated gives the time of the failed attempt.
            shown.state = row.state;
            shown.reason = row.reason;
            shown.failure = row.failure;
            shown.updated = row.updated;
            shown.readMs = row.readMs;
            shown.record = row.record;
        }
        emit rowUpdated(index);
    }
    if (reading.isEmpty())
        emit readingsFinished();
}
