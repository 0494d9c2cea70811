#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One device a broadcast can go to.
struct CastTarget {
    QString host;         // the stream goes to its stream port, whatever port the list gives
    bool current = false; // the window's own device
    bool checked = false;
    bool operator==(const CastTarget &o) const
    {
        return host == o.host && current == o.current && checked == o.checked;
    }
};

// The devices a broadcast can go to: the window's device first, then the hosts of the fleet
// list, each host once. The choice is kept in a settings file; the window's device is chosen
// until it is unchosen, the fleet's hosts only once chosen.
class CastTargets
{
public:
    CastTargets(const QString &fleetFile, const QString &settingsFile);
    // "NONE" or an empty text for currentHost: no device of the window's own. The files are
    // read again only when one of them changed (the window asks every second, and a fleet
    // list may hold hundreds of hosts).
    QList<CastTarget> read(const QString &currentHost) const;
    void choose(const QString &host, bool checked);
    // What was wrong with the fleet list when it was last read: why it could not be read, or
    // its bad lines (one a line; its good hosts are offered all the same). Empty when nothing.
    QString fleetProblems() const { return lastError; }

private:
    struct Stamp {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp &o) const { return modified == o.modified && size == o.size; }
    };
    static Stamp stampOf(const QString &file);
    QList<CastTarget> readFiles(const QString &currentHost) const;

    QString fleetFile;
    QString settingsFile;
    mutable QString lastError;
    // The last list read and what it was read from.
    mutable bool haveLast = false;
    mutable QString lastHost;
    mutable Stamp fleetStamp;
    mutable Stamp settingsStamp;
    mutable QList<CastTarget> last;
};
