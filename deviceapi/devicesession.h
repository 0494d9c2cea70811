#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <optional>

class QHTTP;

// Where the window reaches its device: the stored addresses, the access route and the prefix
// of every request built from them.
struct DeviceAddress {
    QString ip4 = QStringLiteral("NONE");
    QString ip6;
    QString global;
    QString route; // "IPV4", "IPV6", "V6Global", or empty before a stored route is recognised
    QString baseUrl;
};

// Whether a request prefix names a device: not before an address is configured ("NONE").
bool baseUrlNamesDevice(const QString &baseUrl);
// What a request for the device says before any address is configured.
QString noDeviceText();

// The device a window manages: its address, the requests sent to it and their replies, and
// what the pages share of those replies (its clock, firmware version and plans). Another
// device is another session; nothing about a device lives anywhere else.
class DeviceSession : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSession(const DeviceAddress &address, QObject *parent = nullptr);

    const DeviceAddress &address() const { return where; }
    // Another stored address or route that leaves the request prefix as it is.
    void setAddress(const DeviceAddress &address);
    // The request address of an endpoint; empty (the request fails at once, without any name
    // lookup) while no device address is configured.
    QString url(const QString &endpoint) const;
    // A request client whose reply and failure come out of this session. A reply that follows
    // the client's failure is not passed on: the failure has been told.
    QHTTP *request();
    // Another session takes over: the clock stops, nothing this session hears reaches anyone
    // any more, and it goes once the requests still on their way have ended (a transfer under
    // way is neither cut nor left unanswered).
    void retire();

    // The device's clock, ticking on from the last time it told.
    QDateTime clock() const { return now; }
    // The clock as the device told it: the time read and the text it came as.
    void setClock(const QDateTime &time, const QString &asSent);

    // The firmware version the device last reported, and one it was told to update to.
    std::optional<int> firmwareVersion() const { return version; }
    // Unknown (nullopt) when the device sent nothing readable.
    void setFirmwareVersion(std::optional<int> v) { version = v; }
    int pendingFirmware = 0;

    // The device's plans as its last plan list gave them, and by id.
    const QJsonArray &planList() const { return planArray; }
    const QMap<int, QJsonObject> &plans() const { return planMap; }
    void setPlans(const QJsonArray &list);

public slots:
    // A reply that came another way (an update list) joins this session's replies.
    void deliver(QByteArray data, int code) { emit replied(data, code); }

signals:
    void replied(QByteArray data, int code);
    void failed(QNetworkReply::NetworkError er, int code);
    void clockTicked(const QDateTime &time);
    void clockTold(const QString &asSent);
    void plansChanged();

private:
    DeviceAddress where;
    QDateTime now;
    QTimer tick;
    std::optional<int> version;
    QJsonArray planArray;
    QMap<int, QJsonObject> planMap;
};
