#include "broadcast/castlink.h"

#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace
{

// A peer that stops answering is given up within 10 s: data unacknowledged for 8 s ends the
// connection, and so do three unanswered keepalive probes after 3 s of silence.
void watchForSilence(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = int(socket->socketDescriptor());
    const int idle = 3, interval = 2, count = 3, unacknowledgedMs = 8000;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
#endif
}

} // namespace

CastLink::CastLink(const QString &h, quint16 p, QObject *parent)
    : QObject(parent), socket(new QTcpSocket(this)), host(h), port(p)
{
    retry.setSingleShot(true);
    retry.setInterval(RetryMs);
    connectLimit.setSingleShot(true);
    connectLimit.setInterval(ConnectTimeoutMs);
    connect(&retry, &QTimer::timeout, this, &CastLink::attempt);
    connect(&connectLimit, &QTimer::timeout, this, [this] { fail(QStringLiteral("连接超时")); });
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
    connectLimit.stop();
    if (state == LinkState::Connected)
        socket->disconnectFromHost(); // what the socket holds still goes
    else
        socket->abort();
}

void CastLink::attempt()
{
    if (closed)
        return;
    if (state != LinkState::Connecting) {
        ++reconnects;
        setState(LinkState::Retrying);
    }
    connectLimit.start();
    socket->connectToHost(host, port);
}

void CastLink::onConnected()
{
    connectLimit.stop();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The system's buffer holds about a second (Linux doubles the figure); the rest waits in
    // the socket's own queue, where it is counted and bounded.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(StreamBytesPerSecond));
    watchForSilence(socket);
    setState(LinkState::Connected);
}

void CastLink::onError(QAbstractSocket::SocketError error)
{
    if (closed || state == LinkState::Failed)
        return; // closing, or already down
    fail(failureReason(error, socket->errorString()));
}

void CastLink::send(const QByteArray &block)
{
    if (!isUp())
        return;
    if (socket->bytesToWrite() + block.size() > QueueLimit) {
        fail(QStringLiteral("发送跟不上"));
        return;
    }
    socket->write(block);
    written += block.size();
    socket->flush(); // leaves now, not on a later turn of the event loop
}

void CastLink::fail(const QString &why)
{
    connectLimit.stop();
    acceptedBefore += written - socket->bytesToWrite();
    written = 0;
    state = LinkState::Failed; // what the socket says while it closes is no news
    socket->abort();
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
    h.queued = socket->bytesToWrite();
    h.sent = acceptedBefore + written - h.queued;
    h.reconnects = reconnects;
    return h;
}
