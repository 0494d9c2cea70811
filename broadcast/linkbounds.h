#pragma once

#include "broadcast/linkhealth.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// The bounds every stream link keeps on its socket: 5 s to connect; a small system send
// buffer; a peer that vanishes without a word given up within 10 s (TCP_USER_TIMEOUT and
// keepalive on Linux); and a lag counted over everything the device has not acknowledged, the
// socket's queue and the system's. A link whose lag stays above LagLimit for BehindMs cannot
// keep up; a burst the program itself made after a busy moment fills the queue only briefly.
class LinkBounds : public QObject
{
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr qint64 LagLimit = 2 * StreamBytesPerSecond;
    static constexpr int BehindMs = 5000;
    // The system's send buffer asked for (Linux doubles it): about half a second.
    static constexpr int SystemSendBuffer = int(StreamBytesPerSecond / 2);

    explicit LinkBounds(QTcpSocket *socket, QObject *parent = nullptr);
    // Before connectToHost: the connect limit runs.
    void connecting();
    // Once connected: the socket's options, a lag judged afresh.
    void connected();
    // The bytes written that the device has not acknowledged yet.
    qint64 unacknowledged() const;
    // After a write: false once the lag has stayed above the limit for too long.
    bool keepingUp();
    // Ends the connection at once: nothing it still holds, in the socket or the system,
    // reaches the device (a reset, not a close that lets stale audio flow on).
    void reset();

signals:
    void connectTimedOut();

private:
    QTcpSocket *socket;
    QTimer connectLimit;
    QElapsedTimer behind; // since the lag went above the limit
};
