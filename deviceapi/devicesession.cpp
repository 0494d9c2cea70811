/*
 * Holds one device's address, clock and plans, and funnels the outcomes of its requests into the
 * session's own signals. A caller takes a client from request(), builds its address with url() and
 * hears the result through replied or failed. setClock() and setPlans() store first and emit
 * afterwards, so listeners read the new state. retire() is the last call: it cuts the listeners
 * off and leaves the session to delete itself.
 */
#include "deviceapi/devicesession.h"

#include "deviceapi/listreply.h"
#include "deviceapi/qhttp.h"

#include <memory>

bool baseUrlNamesDevice(const QString &baseUrl)
{
    return !baseUrl.isEmpty() && !baseUrl.startsWith(QLatin1String("http://NONE:"));
}

QString noDeviceText()
{
    return QStringLiteral("尚未设置设备：请先在“设备信息设置”页填写定时播放器的IP地址并保存");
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
    return baseUrlNamesDevice(where.baseUrl) ? where.baseUrl + endpoint : QString();
}

QHTTP *DeviceSession::request()
{
    auto *client = new QHTTP(this);
    // Shared by both lambdas, so the flag lives as long as either connection does.
    auto failedBefore = std::make_shared<bool>(false);
    connect(client, QOverload<QByteArray, int>::of(&QHTTP::over), this,
            [this, failedBefore](const QByteArray &data, int code) {
                if (!*failedBefore)
                    emit replied(data, code);
            });
    connect(client, &QHTTP::error, this,
            [this, failedBefore](QNetworkReply::NetworkError er, int code) {
                *failedBefore = true;
                emit failed(er, code);
            });
    return client;
}

void DeviceSession::retire()
{
    tick.stop();
    // Whoever listened (the window, the pages) hears nothing more of this device.
    disconnect(this, nullptr, nullptr, nullptr);
    const QList<QHTTP *> pending = findChildren<QHTTP *>(QString(), Qt::FindDirectChildrenOnly);
    if (pending.isEmpty()) {
        deleteLater();
        return;
    }
    // Each client that ends counts down, and the last one deletes the session. The session is
    // their parent, so deleting it earlier would take them with it in mid-transfer.
    auto left = std::make_shared<int>(pending.size());
    for (QHTTP *client : pending) {
        connect(client, &QObject::destroyed, this, [this, left] {
            if (--*left == 0)
                deleteLater();
        });
    }
}

void DeviceSession::setClock(const QDateTime &time, const QString &asSent)
{
    now = time;
    tick.start();
    emit clockTold(asSent);
}

void DeviceSession::setPlans(const QJsonArray &list)
{
    planArray = list;
    planMap.clear();
    for (const QJsonValue &v : list) {
        const QJsonObject plan = v.toObject();
        // Of two plans with the same id the later one stays in the map, while planArray keeps
        // both.
        planMap.insert(numberOf(plan.value("id")), plan);
    }
    emit plansChanged();
}
