#pragma once

#include "broadcast/linkhealth.h"
#include "broadcast/streamframing.h"

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>

class LinkBounds;
class QTcpSocket;

// One device's link of a group broadcast. It retries every few seconds while it is open and
// keeps the bounds of every stream link: a device that stays behind is reset and retried
// rather than allowed to fall further behind, a peer that vanishes is given up. Each
// connection's stream starts at an MP3 frame header.
class CastLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryMs = 3000;

    CastLink(const QString &host, quint16 port, QObject *parent = nullptr);
    void open();
    // Ends the link for good, at once: no more retries, nothing more reaches the device.
    void close();
    bool isUp() const { return !closed && state == LinkState::Connected; }
    // Connecting for the first time: neither up nor failed yet.
    bool isFirstAttempt() const { return state == LinkState::Connecting; }
    // Hands one block of the stream to the socket now (frameAt: where the block's first MP3
    // frame header lies, -1 for none); a link that is not up lets it pass.
    void send(const QByteArray &block, int frameAt);
    // Bytes handed to the socket on the current (or last) connection.
    qint64 handed() const { return written; }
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
    LinkBounds *bounds;
    QTimer retry;
    JoinCutter join;
    QString host;
    quint16 port;
    LinkState state = LinkState::Connecting;
    QString reason;
    qint64 acceptedBefore = 0; // by the connections that ended
    qint64 written = 0;        // handed to this connection
    int reconnects = 0;
    bool closed = true;
};
