/*
 * Keeps the shared state of one device: its address, its clock and its plans, and announces
 * changes of the last two by signals. The clock is set from a reply and then advanced locally once
 * a second. Clients made by request() report through the session, so one listener can serve many
 * requests.
 */
#include "devicecfg/devicesession.h"

#include "deviceapi/qhttp.h"
#include "devicecfg/settingsfiles.h"

DeviceAddress DeviceAddress::stored()
{
    DeviceAddress a;
    const StoredAddresses s = readStoredAddresses();
    // With "NONE" as the IPv4 entry, the other two addresses are not taken over either.
    if (s.ip4 != QLatin1String("NONE")) {
        a.ip4 = s.ip4;
        a.ip6 = s.ip6;
        a.global = s.global;
    }
    const QString route = readRoute();
    // An unknown route is ignored, leaving the default one.
    if (QStringList{"IPV4", "IPV6", "V6Global"}.contains(route))
        a.route = route;
    if (!a.route.isEmpty())
        a.baseUrl = baseUrlFor(a.route, a.ip4, a.ip6, a.global);
    return a;
}

bool DeviceAddress::operator==(const DeviceAddress &o) const
{
    return ip4 == o.ip4 && ip6 == o.ip6 && global == o.global && route == o.route &&
           baseUrl == o.baseUrl;
}

DeviceSession::DeviceSession(const DeviceAddress &address, QObject *parent)
    : QObject(parent), where(address)
{
    tick.setInterval(1000);
    connect(&tick, &QTimer::timeout, this, [this] {
        now = now.addSecs(1);
        emit clockTicked(now);
    });
}

void DeviceSession::setAddress(const DeviceAddress &address)
{
    where = address;
}

QString DeviceSession::url(const QString &endpoint) const
{
    // Empty when the base address names no device.
    return baseUrlNamesDevice(where.baseUrl) ? where.baseUrl + endpoint : QString();
}

QHTTP *DeviceSession::request()
{
    auto *client = new QHTTP(this);
    connect(client, QOverload<QByteArray, int>::of(&QHTTP::over), this, &DeviceSession::replied);
    connect(client, &QHTTP::error, this, &DeviceSession::failed);
    return client;
}

void DeviceSession::setClock(const QDateTime &time, const QString &asSent)
{
    now = time;
    // Restarts a running timer, so the next tick comes a full second after the new time.
    tick.start();
    emit clockTold(asSent);
}

void DeviceSession::setPlans(const QJsonArray &list)
{
    planArray = list;
    planMap.clear();
    for (const QJsonValue &v : list) {
        const QJsonObject plan = v.toObject();
        // A plan without a numeric id is filed under 0.
        planMap.insert(plan.value("id").toInt(), plan);
    }
    emit plansChanged();
}
