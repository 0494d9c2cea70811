#include "broadcast/linkbounds.h"

#include <QTcpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#endif

LinkBounds::LinkBounds(QTcpSocket *s, QObject *parent) : QObject(parent), socket(s)
{
    connectLimit.setSingleShot(true);
    connectLimit.setInterval(ConnectTimeoutMs);
    connect(&connectLimit, &QTimer::timeout, this, &LinkBounds::connectTimedOut);
}

void LinkBounds::connecting()
{
    behind.invalidate();
    connectLimit.start();
}

// A peer that stops answering is given up within 10 s: data unacknowledged for 8 s ends the
// connection, and so do three unanswered keepalive probes after 3 s of silence.
void LinkBounds::connected()
{
    connectLimit.stop();
    behind.invalidate();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, SystemSendBuffer);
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

qint64 LinkBounds::unacknowledged() const
{
    qint64 held = socket->bytesToWrite();
#ifdef Q_OS_LINUX
    int inSystem = 0;
    const int fd = int(socket->socketDescriptor());
    if (fd >= 0 && ioctl(fd, SIOCOUTQ, &inSystem) == 0)
        held += inSystem;
#endif
    return held;
}

bool LinkBounds::keepingUp()
{
    if (unacknowledged() <= LagLimit) {
        behind.invalidate();
        return true;
    }
    if (!behind.isValid())
        behind.start();
    return behind.elapsed() < BehindMs;
}

void LinkBounds::reset()
{
    connectLimit.stop();
    const int fd = int(socket->socketDescriptor());
    if (fd >= 0) {
        const linger now = {1, 0}; // closing sends a reset and drops what the system holds
        setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&now), sizeof now);
    }
    socket->abort();
}
