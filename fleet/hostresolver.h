#pragma once

#include "fleet/hosts.h"

#include <QList>
#include <QObject>
#include <QStringList>

// A host with the canonical forms (canonicalAddress()) of the addresses it stands for: an
// address its own, a name every address it resolves to, IPv4 ones first.
struct ResolvedHost {
    FleetHost host;
    QStringList addresses; // empty when the name did not resolve
    QString error;         // why it did not
    // The form to compare by when one is needed: the first address, else the host as written.
    QString canonical() const;
    // One device: the hosts share an address and port. A name that did not resolve is one
    // device only with itself.
    bool sameDevice(const ResolvedHost &other) const;
};

// For each host, the index of the first earlier host that is the same device, or -1.
QList<int> earlierSameDevice(const QList<ResolvedHost> &hosts);

// Resolves the names among hosts, each name once and all at once, without blocking: done()
// follows (also when there was no name to look up), then results() holds one entry per host
// in the order given. Addresses need no lookup.
class HostResolver : public QObject
{
    Q_OBJECT
public:
    explicit HostResolver(QObject *parent = nullptr);
    // Once per resolver.
    void resolve(const QList<FleetHost> &hosts);
    const QList<ResolvedHost> &results() const { return resolved; }

    // The same, waiting for the answers in a loop of its own: for a program before its event
    // loop runs (lumoractl), never inside a window's handler.
    static QList<ResolvedHost> resolveNow(const QList<FleetHost> &hosts);

signals:
    void done();

private:
    void answered();

    QList<ResolvedHost> resolved;
    int waiting = 0;
};
