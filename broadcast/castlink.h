#pragma once

#include "broadcast/linkhealth.h"

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One device's link of a group broadcast. It retries every few seconds while it is open, and
// never holds more than about 2 s of audio: a device that cannot keep up is disconnected and
// retried rather than allowed to fall behind. A peer that vanishes without a word is noticed
// by the same bound while sound flows, and by the system's keepalive when it does not.
class CastLink : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 QueueLimit = 2 * StreamBytesPerSecond;
    static constexpr int RetryMs = 3000;
    static constexpr int ConnectTimeoutMs = 5000;

    CastLink(const QString &host, quint16 port, QObject *parent = nullptr);
    void open();
    // Ends the link for good: no more retries.
    void close();
    bool isUp() const { return !closed && state == LinkState::Connected; }
    // Connecting for the first time: neither up nor failed yet.
    bool isFirstAttempt() const { return state == LinkState::Connecting; }
    // Hands one block to the socket now; a link that is not up lets it pass.
    void send(const QByteArray &block);
    LinkHealth health() const;

signals:
    void stateChanged(const LinkHealth &now);

private:
    void attempt();
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void fail(const QString &why);
    void setState(LinkState s, const QString &why = QString());

    QTcpSocket *socket;
    QTimer retry;
    QTimer connectLimit;
    QString host;
    quint16 port;
    LinkState state = LinkState::Connecting;
    QString reason;
    qint64 acceptedBefore = 0; // by the connections that ended
    qint64 written = 0;        // handed to this connection
    int reconnects = 0;
    bool closed = true;
};
