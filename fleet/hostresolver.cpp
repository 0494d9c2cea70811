/*
 * Turns hosts into the addresses they stand for and finds entries that are one device. Addresses
 * take their canonical form at once; names are grouped so that one lookup serves all their places
 * in the list. The answers fill those places by index, and a countdown ends in done(), after which
 * the results are complete.
 */
#include "fleet/hostresolver.h"

#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

QString ResolvedHost::canonical() const
{
    return addresses.isEmpty() ? host.display() : addresses.first();
}

bool ResolvedHost::sameDevice(const ResolvedHost &other) const
{
    if (host == other.host)
        return true;
    for (const QString &a : addresses)
        if (other.addresses.contains(a))
            return true;
    return false;
}

QList<int> earlierSameDevice(const QList<ResolvedHost> &hosts)
{
    QList<int> earlier;
    QHash<QString, int> firstWith; // canonical address, or the host as written when unresolved
    for (int i = 0; i < hosts.size(); ++i) {
        const ResolvedHost &h = hosts[i];
        QStringList keys = h.addresses;
        // An unresolved name has this key alone, so it matches only the same host written again;
        // the prefix keeps it apart from address keys.
        keys << QLatin1String("as written ") + h.host.display();
        int first = -1;
        for (const QString &k : qAsConst(keys))
            if (firstWith.contains(k) && (first < 0 || firstWith.value(k) < first))
                first = firstWith.value(k);
        // New keys join the group found: with hosts {A}, {A, B}, {B}, the second stores B under 0,
        // so the third gets 0 as well.
        for (const QString &k : qAsConst(keys))
            if (!firstWith.contains(k))
                firstWith.insert(k, first >= 0 ? first : i);
        earlier << first;
    }
    return earlier;
}

HostResolver::HostResolver(QObject *parent) : QObject(parent) {}

void HostResolver::resolve(const QList<FleetHost> &hosts)
{
    resolved.clear();
    QHash<QString, QList<int>> byName;
    for (const FleetHost &h : hosts) {
        ResolvedHost r;
        r.host = h;
        // Grouped without the port: a name listed with two ports is looked up once, and each place
        // adds its own port later.
        if (!h.isName())
            r.addresses << canonicalAddress(QHostAddress(h.host), h.port);
        else
            byName[h.host] << resolved.size();
        resolved << r;
    }
    waiting = byName.size() + 1; // the last share: done() never comes from inside resolve()
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        const QList<int> places = it.value();
        QHostInfo::lookupHost(it.key(), this, [this, places](const QHostInfo &info) {
            for (int i : places) {
                ResolvedHost &r = resolved[i];
                QStringList v6;
                for (const QHostAddress &a : info.addresses()) {
                    const QString form = canonicalAddress(a, r.host.port);
                    (form.startsWith('[') ? v6 : r.addresses) << form;
                }
                // IPv4 goes first, so canonical() prefers it.
                r.addresses << v6;
                r.addresses.removeDuplicates();
                if (info.error() != QHostInfo::NoError)
                    r.error = info.errorString();
                else if (r.addresses.isEmpty())
                    r.error = QStringLiteral("no address");
            }
            answered();
        });
    }
    QTimer::singleShot(0, this, &HostResolver::answered);
}

void HostResolver::answered()
{
    if (--waiting == 0)
        emit done();
}

QList<ResolvedHost> HostResolver::resolveNow(const QList<FleetHost> &hosts)
{
    HostResolver resolver;
    QEventLoop loop;
    connect(&resolver, &HostResolver::done, &loop, &QEventLoop::quit);
    resolver.resolve(hosts);
    // done() cannot come before this loop runs: resolve() leaves one share to a queued call, and a
    // quit() sent earlier would be lost.
    loop.exec();
    return resolver.results();
}
