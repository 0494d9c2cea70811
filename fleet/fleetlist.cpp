/*
 * Each change to the host list builds a candidate list and passes it to save(), which replaces the
 * list in memory only once the file is written, so a failed write leaves both as they were. Hosts
 * compare by address and port, not by spelling: "bell-3" and "bell-3:12080" count as one.
 */
#include "fleet/fleetlist.h"

#include <QFileInfo>

bool FleetList::load(QString *error)
{
    // Read into a local list first, so a file that fails halfway leaves the current list
    // untouched.
    QList<FleetHost> read;
    if (QFileInfo::exists(file) && !loadHostsFile(file, &read, error))
        return false;
    list.clear();
    for (const FleetHost &h : qAsConst(read))
        if (!list.contains(h))
            list << h;
    return true;
}

bool FleetList::add(const QString &text, QString *error)
{
    FleetHost h;
    if (!parseHost(text, &h, error))
        return false;
    if (list.contains(h)) {
        *error = QStringLiteral("%1 is already listed").arg(h.display());
        return false;
    }
    return save(list + QList<FleetHost>{h}, error);
}

bool FleetList::remove(const QList<FleetHost> &which, QString *error)
{
    QList<FleetHost> kept;
    for (const FleetHost &h : qAsConst(list))
        if (!which.contains(h))
            kept << h;
    return save(kept, error);
}

bool FleetList::import(const QString &path, int *added, QString *error)
{
    QList<FleetHost> read;
    if (!loadHostsFile(path, &read, error))
        return false;
    QList<FleetHost> all = list;
    for (const FleetHost &h : qAsConst(read))
        if (!all.contains(h))
            all << h;
    *added = all.size() - list.size();
    return save(all, error);
}

bool FleetList::save(const QList<FleetHost> &hosts, QString *error)
{
    QString why;
    if (!saveHostsFile(file, hosts, &why)) {
        *error = QStringLiteral("cannot write %1: %2").arg(file, why);
        return false;
    }
    list = hosts;
    return true;
}
