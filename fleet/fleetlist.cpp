/*
 * Keeps the parsed file, the distinct hosts taken from it and a stamp of its time and size in
 * step. Edits go through change(), which reloads the file, edits a copy, writes it and only then
 * adopts it.
 */
#include "fleet/fleetlist.h"

#include <QFileInfo>
#include <QSet>

FleetList::Stamp FleetList::stampNow() const
{
    // A missing file gets size -1, so it differs from an empty one, and a file that appears or
    // vanishes counts as changed.
    const QFileInfo info(file);
    return info.exists() ? Stamp{info.lastModified(), info.size()} : Stamp();
}

bool FleetList::changedOnDisk() const
{
    return !(stampNow() == stamp);
}

void FleetList::take(const HostsFile &hosts)
{
    read = hosts;
    list = distinctHosts(read.hosts());
}

bool FleetList::load(QString *error)
{
    // Stamped before reading: an edit that lands during the read then shows up as a change later,
    // where a stamp taken afterwards would hide it.
    stamp = stampNow();
    HostsFile hosts;
    const bool ok = HostsFile::read(file, &hosts, error);
    take(hosts);
    return ok;
}

bool FleetList::change(const std::function<bool(HostsFile &, QString *)> &edit, QString *error)
{
    // What was added by hand meanwhile stays; a file that cannot be read is never replaced.
    if (!load(error))
        return false;
    // Editing a copy means that a refused edit or a failed write leaves read and list as load()
    // set them.
    HostsFile changed = read;
    if (!edit(changed, error))
        return false;
    QString why;
    if (!changed.write(file, &why)) {
        *error = QStringLiteral("cannot write %1: %2").arg(file, why);
        return false;
    }
    // Without a new stamp, changedOnDisk() would report this write as somebody else's edit.
    stamp = stampNow();
    take(changed);
    return true;
}

bool FleetList::add(const QString &text, QString *error)
{
    FleetHost h;
    if (!parseHost(text, &h, error))
        return false;
    return change(
        [&h](HostsFile &f, QString *why) {
            if (f.contains(h)) {
                *why = QStringLiteral("%1 is already listed").arg(h.display());
                return false;
            }
            f.append(h);
            return true;
        },
        error);
}

bool FleetList::remove(const QList<FleetHost> &which, QString *error)
{
    return change(
        [&which](HostsFile &f, QString *) {
            f.remove(which);
            return true;
        },
        error);
}

bool FleetList::import(const QString &path, int *added, QString *skipped, QString *error)
{
    HostsFile other;
    // A missing file is no failure for the list itself, but here it would pass as an import of
    // nothing.
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("cannot read %1: no such file").arg(path);
        return false;
    }
    if (!HostsFile::read(path, &other, error))
        return false;
    *skipped = other.badLinesText();
    *added = 0;
    return change(
        [&](HostsFile &f, QString *) {
            QSet<QString> listed;
            for (const FleetHost &h : f.hosts())
                listed.insert(h.display());
            for (const FleetHost &h : distinctHosts(other.hosts()))
                if (!listed.contains(h.display())) {
                    f.append(h);
                    // Counted before the file is written, so *added holds only if import() returns
                    // true. Duplicates within the other file are already gone, so listed need not
                    // grow.
                    ++*added;
                }
            return true;
        },
        error);
}
