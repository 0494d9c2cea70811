#pragma once

#include "fleet/hosts.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// The devices of the window's fleet view, kept in a hosts file that lumoractl --hosts reads as
// it is and that the operator may edit by hand meanwhile. Every change reads the file again
// first and writes it at once, keeping its comments, blank lines, bad lines and order.
class FleetList
{
public:
    explicit FleetList(const QString &path) : file(path) {}

    // Reads the file again. A missing file is an empty list; false with why when it cannot
    // be read (the list is empty then). Bad lines are no failure: see badLines().
    bool load(QString *error);
    // Whether the file changed since it was last read or written here.
    bool changedOnDisk() const;
    // The good hosts, each device once as first written.
    const QList<FleetHost> &hosts() const { return list; }
    QList<HostsFile::BadLine> badLines() const { return read.badLines(); }
    // False with why: not a host, already listed, or the file cannot be read or written.
    bool add(const QString &text, QString *error);
    bool remove(const QList<FleetHost> &which, QString *error);
    // Adds the hosts of a hosts file that are not listed yet; *added says how many and
    // *skipped names that file's bad lines (not imported).
    bool import(const QString &path, int *added, QString *skipped, QString *error);

private:
    struct Stamp {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp &o) const { return modified == o.modified && size == o.size; }
    };
    Stamp stampNow() const;
    void take(const HostsFile &hosts);
    // Reads the file again, changes it and writes it; false with why at any step.
    bool change(const std::function<bool(HostsFile &, QString *)> &edit, QString *error);

    QString file;
    HostsFile read;
    Stamp stamp;
    QList<FleetHost> list;
};
