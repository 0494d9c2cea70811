#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// A device that reads its stream slowly, as an embedded one does: a small receive buffer
// (what that holds is acknowledged but not yet read) and `rate` bytes read a second, 0 for
// none. Serves one connection at a time, the newest; counts the bytes of each.
class SlowReader : public QObject
{
public:
    SlowReader(const QString &address, quint16 port, int receiveBuffer = 4096)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Before listen: the connections it accepts take it, window included.
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
        listening = bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
                    ::listen(listener, 4) == 0;
        socklen_t size = sizeof at;
        getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size);
        bound = ntohs(at.sin_port);
        tick.setInterval(TickMs);
        connect(&tick, &QTimer::timeout, this, &SlowReader::serve);
        tick.start();
    }
    ~SlowReader() override
    {
        if (peer >= 0)
            ::close(peer);
        ::close(listener);
    }
    bool isListening() const { return listening; }
    quint16 port() const { return bound; }
    void setRate(int bytesPerSecond) { rate = bytesPerSecond; }
    // Bytes read on each connection, oldest first.
    QList<qint64> perConnection() const { return counts; }
    qint64 readNow() const { return counts.isEmpty() ? 0 : counts.last(); }
    // Bytes that arrived on the current connection and wait in its receive buffer.
    qint64 waiting() const
    {
        int n = 0;
        return peer >= 0 && ioctl(peer, FIONREAD, &n) == 0 ? n : 0;
    }
    // The first bytes the current connection read.
    QByteArray start() const { return head; }

private:
    static constexpr int TickMs = 20;

    void serve()
    {
        const int next = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (next >= 0) {
            if (peer >= 0)
                ::close(peer);
            peer = next;
            counts << 0;
            head.clear();
            budget = 0;
        }
        if (peer < 0)
            return;
        budget += double(rate) * TickMs / 1000;
        char bytes[65536];
        while (budget >= 1) {
            const ssize_t got = recv(peer, bytes, size_t(qMin<double>(budget, sizeof bytes)), 0);
            if (got <= 0) {
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ::close(peer); // the link ended it
                    peer = -1;
                }
                break;
            }
            budget -= got;
            counts.last() += got;
            if (head.size() < 4096)
                head.append(bytes, int(qMin<ssize_t>(got, 4096 - head.size())));
        }
        if (rate == 0)
            budget = 0;
        else
            budget = qMin(budget, double(rate)); // no saving up beyond a second
    }

    int listener = -1;
    int peer = -1;
    bool listening = false;
    quint16 bound = 0;
    int rate = 0;
    double budget = 0;
    QList<qint64> counts;
    QByteArray head;
    QTimer tick;
};
