#pragma once

#include "fleet/hosts.h"

#include <QList>
#include <QString>

// The devices of the window's fleet view, kept in a hosts file (one host a line, as entered)
// that lumoractl --hosts reads as it is. Every change is written at once.
class FleetList
{
public:
    explicit FleetList(const QString &path) : file(path) {}

    // A missing file is an empty list.
    bool load(QString *error);
    const QList<FleetHost> &hosts() const { return list; }
    // False with why: not a host, already listed, or the file cannot be written.
    bool add(const QString &text, QString *error);
    bool remove(const QList<FleetHost> &which, QString *error);
    // Adds the hosts of a hosts file that are not listed yet; *added says how many.
    bool import(const QString &path, int *added, QString *error);

private:
    bool save(const QList<FleetHost> &hosts, QString *error);

    QString file;
    QList<FleetHost> list;
};
