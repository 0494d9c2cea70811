#include "broadcast/castdevices.h"

#include "broadcast/linkbounds.h"
#include "fleet/hostresolver.h"

#include <QHostAddress>

namespace
{

FleetHost endpoint(const QString &text, quint16 port)
{
    FleetHost h;
    QString error;
    if (!parseHost(text, &h, &error))
        h.host = text; // compared as written; its link reports what is wrong with it
    h.port = port;
    return h;
}

} // namespace

QString hostKey(const QString &host, quint16 port)
{
    const FleetHost h = endpoint(host, port);
    return h.isName() ? h.host.toLower() : canonicalAddress(QHostAddress(h.host), port);
}

CastDevices::CastDevices(QObject *parent) : QObject(parent), resolver(new HostResolver(this))
{
    limit.setSingleShot(true);
    limit.setInterval(LinkBounds::ConnectTimeoutMs);
    connect(&limit, &QTimer::timeout, this, &CastDevices::finish);
    connect(resolver, &HostResolver::done, this, &CastDevices::finish);
}

// On the answers, or at the bound with those there are (a name not answered has no address).
void CastDevices::finish()
{
    if (finished)
        return;
    finished = true;
    limit.stop();
    const QList<int> earlier = earlierSameDevice(resolver->results());
    QStringList hosts;
    for (int i = 0; i < given.size() && i < earlier.size(); ++i)
        if (earlier[i] < 0)
            hosts << given[i];
    emit distinct(hosts);
}

void CastDevices::sort(const QStringList &hosts, quint16 streamPort)
{
    given = hosts;
    QList<FleetHost> endpoints;
    for (const QString &h : hosts)
        endpoints << endpoint(h, streamPort);
    limit.start();
    resolver->resolve(endpoints);
}
