#include "broadcast/castlink.h"

#include "broadcast/linkbounds.h"

#include <QTcpSocket>

CastLink::CastLink(const QString &h, quint16 p, QObject *parent)
    : QObject(parent), socket(new QTcpSocket(this)), bounds(new LinkBounds(socket, this)), host(h),
      port(p)
{
    retry.setSingleShot(true);
    retry.setInterval(RetryMs);
    connect(&retry, &QTimer::timeout, this, &CastLink::attempt);
    connect(bounds, &LinkBounds::connectTimedOut, this,
            [this] { fail(QStringLiteral("连接超时")); });
    connect(socket, &QTcpSocket::connected, this, &CastLink::onConnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &CastLink::onError);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (!closed && state == LinkState::Connected)
            fail(QStringLiteral("连接已断开"));
    });
}

void CastLink::open()
{
    closed = false;
    attempt();
}

// The socket's reports after this are no news.
void CastLink::close()
{
    closed = true;
    retry.stop();
    bounds->reset();
}

void CastLink::attempt()
{
    if (closed)
        return;
    if (state != LinkState::Connecting) {
        ++reconnects;
        setState(LinkState::Retrying);
    }
    bounds->connecting();
    socket->connectToHost(host, port);
}

void CastLink::onConnected()
{
    bounds->connected();
    join.restart();
    setState(LinkState::Connected);
}

void CastLink::onError(QAbstractSocket::SocketError error)
{
    if (closed || state == LinkState::Failed)
        return; // closing, or already down
    fail(failureReason(error, socket->errorString()));
}

void CastLink::send(const QByteArray &block, int frameAt)
{
    if (!isUp())
        return;
    for (const QByteArray &b : join.feed(block, frameAt)) {
        socket->write(b);
        written += b.size();
    }
    socket->flush(); // leaves now, not on a later turn of the event loop
    if (!bounds->keepingUp())
        fail(QStringLiteral("发送跟不上"));
}

void CastLink::fail(const QString &why)
{
    acceptedBefore += written - bounds->unacknowledged();
    written = 0;
    state = LinkState::Failed; // what the socket says while it closes is no news
    bounds->reset();
    if (!closed)
        retry.start();
    setState(LinkState::Failed, why);
}

void CastLink::setState(LinkState s, const QString &why)
{
    state = s;
    reason = why;
    emit stateChanged(health());
}

LinkHealth CastLink::health() const
{
    LinkHealth h;
    h.host = host;
    h.state = state;
    h.reason = reason;
    h.queued = state == LinkState::Connected ? bounds->unacknowledged() : 0;
    h.sent = acceptedBefore + written - h.queued;
    h.reconnects = reconnects;
    return h;
}
