#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class DeviceSession;
class QHTTP;
class SignedListFetch;
class QWidget;

// The device's firmware update: the update service's list against the device's own version,
// then the order to update. Its boxes belong to the page that asks.
class FirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareUpdate(QWidget *page);
    void setSession(DeviceSession *s);
    // The key that must have signed the list; empty: lists are read unsigned.
    void setUpdateKey(const QByteArray &key) { update_key = key; }

    // Asks the update service for its list; the reply comes back through the session.
    void fetchList();

    // Reply effects.
    void checkFirmware(const QJsonObject &o, int code);
    void afterFirmwareCommand(const QJsonObject &o, int code);

private:
    QWidget *page;
    DeviceSession *session = nullptr;
    QByteArray update_key;
    QPointer<SignedListFetch> list_fetch; // the check on its way
    QPointer<QHTTP> update_order;         // the update order on its way
};
