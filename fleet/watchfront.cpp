/*
 * Reads each HTTP request into memory, lets the routes answer it from there and sends the gathered
 * reply, all in callbacks of one epoll loop. A connection goes from acceptAll() through readFrom()
 * to answer() or refuse(), which meet in reply(); writeTo() then sends what the socket takes and
 * ends in drop(). The replying flag tells which half a connection is in, and so what an event or a
 * deadline means for it. The callbacks share the connection map, the deadlines and the unsent
 * count without a lock. Whatever may reach drop() can leave its Connection reference dead, so
 * callers do not use it afterwards.
 */
#include "fleet/watchfront.h"

#include <QHostAddress>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr qint64 acceptPauseUs = 100 * 1000; // out of descriptors: before accepting again

qint64 nowUs()
{
    return EpollLoop::nowUs();
}

std::string lower(std::string s)
{
    // tolower is undefined for a negative char, so each byte goes in as unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// How long the request is, once its head (up to its blank line) is in: -1 when the head says
// nothing of a body, -2 when its body is chunked or its lengths disagree.
long long bodyLength(const std::string &in, size_t headEnd)
{
    long long length = -1;
    // Starts behind the request line. With no header lines the first CRLF is the one at headEnd,
    // so the loop does not run and the result stays -1.
    for (size_t at = in.find("\r\n") + 2; at < headEnd;) {
        const size_t end = std::min(in.find("\r\n", at), headEnd);
        const size_t colon = in.find(':', at);
        // A line without a colon finds npos or the colon of a later line, and is passed over.
        if (colon < end) {
            const std::string name = lower(in.substr(at, colon - at));
            const std::string value = in.substr(colon + 1, end - colon - 1);
            if (name == "transfer-encoding")
                return -2;
            if (name == "content-length") {
                char *rest = nullptr;
                const long long n = std::strtoll(value.c_str(), &rest, 10);
                // strtoll skips leading blanks and stops at the first character that is no digit:
                // " 12 " gives 12, while "12, 12", "12x" and an empty value give -2. The same
                // length twice is accepted, 12 and then 13 is not. A number too large becomes
                // LLONG_MAX, which readFrom() then finds over its limit.
                const bool number =
                    rest != value.c_str() &&
                    std::all_of(static_cast<const char *>(rest), value.c_str() + value.size(),
                                [](char c) { return c == ' ' || c == '\t'; });
                if (!number || n < 0 || (length >= 0 && n != length))
                    return -2;
                length = n;
            }
        }
        at = end + 2;
    }
    return length;
}

// The whole request in memory; the reply gathered for the front to send.
class HeldRequest : public httplib::Stream
{
public:
    // Keeps a reference to the request's bytes, not a copy: they must stay as they are until the
    // routes have returned. reply() empties them only after that.
    HeldRequest(int fd, const std::string &in) : fd(fd), in(in) {}
    bool is_readable() const override { return pos < in.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        // At the end of the request this copies nothing and returns 0, which reads as the end of
        // the stream.
        const size_t n = std::min(size, in.size() - pos);
        std::memcpy(ptr, in.data() + pos, n);
        pos += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        out.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(::getsockname, ip, port);
    }
    socket_t socket() const override { return fd; }
    std::string out;

private:
    using NameOf = int (*)(int, sockaddr *, socklen_t *);
    void addressOf(NameOf nameOf, std::string &ip, int &port) const
    {
        // Large enough for either address family. When the call fails, ip and port keep what the
        // caller had in them.
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (nameOf(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        QHostAddress address(reinterpret_cast<sockaddr *>(&a));
        ip = address.toString().toStdString();
        port = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
    }
    const int fd;
    const std::string &in;
    size_t pos = 0;
};

std::string statusOnly(const char *status)
{
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

void WatchFront::Router::answer(httplib::Stream &stream)
{
    // The true asks the library to close after this reply, which fits one request a connection.
    // What it reports in closed is not needed, since writeTo() ends the connection in any case.
    bool closed = false;
    process_request(stream, true, closed, nullptr);
}

WatchFront::WatchFront(const WatchLimits &l) : limits(l) {}

WatchFront::~WatchFront()
{
    // The loop is stopped before the descriptors are closed, because its callbacks use the same
    // map and listener.
    stop();
    for (const auto &c : connections)
        ::close(c.first);
    if (listener >= 0)
        ::close(listener);
}

bool WatchFront::listen(const QString &addressAndPort, QString *error)
{
    // The port follows the last colon, so "[::1]:12081" splits into "[::1]" and 12081. A bare
    // "::1:12081" would leave "::1"; its host is cleared, so it fails as a null address below.
    const int colon = addressAndPort.lastIndexOf(':');
    QString host = addressAndPort.left(colon);
    bool portOk = false;
    const int port = addressAndPort.mid(colon + 1).toInt(&portOk);
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(':'))
        host.clear(); // an IPv6 address is written in brackets
    const QHostAddress address(host);
    // The missing colon has a test of its own: mid(0) would read the whole of "12081" as a valid
    // port.
    if (colon < 0 || !portOk || port < 1 || port > 65535 || address.isNull()) {
        *error = QStringLiteral("--listen takes ADDRESS:PORT with a numeric address "
                                "(127.0.0.1:12081, [::1]:12081), not \"%1\"")
                     .arg(addressAndPort);
        return false;
    }
    sockaddr_storage a{};
    socklen_t len = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&a);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(quint16(port));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, bytes.c, 16);
        v6->sin6_scope_id = address.scopeId().toUInt();
        len = sizeof *v6;
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&a);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(quint16(port));
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof *v4;
    }
    const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The message is made before the close below, which could change errno.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        *error = QStringLiteral("cannot listen on %1: %2")
                     .arg(addressAndPort, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listener = fd;
    // The listener has serial 0; connections count from 1.
    loop.watch(EPOLL_CTL_ADD, listener, 0, EPOLLIN);
    return true;
}

void WatchFront::start()
{
    // The event mask is not passed on, since replying already decides between reading and writing.
    // The callbacks hold this, so the object must outlive the running loop.
    loop.start({[this](int fd, quint32 serial, quint32) { ready(fd, serial); },
                [this] { return nextDueUs(); }, [this] { runDue(); }});
}

void WatchFront::stop()
{
    loop.stop();
}

void WatchFront::ready(int fd, quint32 serial)
{
    if (fd == listener)
        return acceptAll();
    // The system gives a closed descriptor's number to the next connection. An event left from the
    // old one finds the same fd but another serial, and must not act on the newcomer.
    const auto c = connections.find(fd);
    if (c == connections.end() || c->second.serial != serial)
        return; // closed earlier in this turn
    if (c->second.replying)
        writeTo(fd, c->second); // writable, or the peer has gone: sending tells
    else
        readFrom(fd, c->second);
}

void WatchFront::acceptAll()
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // No descriptor free: the connections wait in the backlog meanwhile.
                loop.watch(EPOLL_CTL_MOD, listener, 0, 0);
                // nextDueUs() offers this time to the loop, and runDue() then asks for the
                // listener's events again.
                listenAgainAt = nowUs() + acceptPauseUs;
            }
            return;
        }
        // At 256 of 256 the oldest unanswered request gets a 503. If that is sent at once, 255
        // remain and the new connection fits; if part of it must wait, the old one still counts
        // and the new one is closed below.
        if (int(connections.size()) >= limits.connections)
            endOldestRequest();
        if (int(connections.size()) >= limits.connections) { // every one is being answered
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The reference holds while others are added: unordered_map does not move its elements,
        // even on a rehash.
        Connection &c = connections[fd];
        c = Connection();
        c.serial = ++serials;
        c.acceptedUs = nowUs();
        loop.watch(EPOLL_CTL_ADD, fd, c.serial, EPOLLIN);
        // Widened before the multiplication, as an int of microseconds overflows beyond 2147483
        // ms. The 5000 ms default gives 5000000 us from the accept, however often bytes arrive.
        due.emplace(c.acceptedUs + qint64(limits.requestMs) * 1000, Due{fd, c.serial, false});
    }
}

void WatchFront::endOldestRequest()
{
    auto oldest = connections.end();
    for (auto it = connections.begin(); it != connections.end(); ++it)
        if (!it->second.replying &&
            (oldest == connections.end() || it->second.acceptedUs < oldest->second.acceptedUs))
            oldest = it;
    if (oldest != connections.end())
        refuse(oldest->first, oldest->second, "503 Service Unavailable");
}

void WatchFront::readFrom(int fd, Connection &c)
{
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest comes later
        // 0 means the peer has ended its side, so the rest of the request cannot come.
        if (n <= 0)
            return drop(fd); // gone before its request was whole
        c.in.append(chunk, size_t(n));
        const size_t headEnd = c.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            if (c.in.size() > limits.requestBytes)
                return refuse(fd, c, "431 Request Header Fields Too Large");
            continue;
        }
        if (headEnd + 4 > limits.requestBytes)
            return refuse(fd, c, "431 Request Header Fields Too Large");
        const long long length = bodyLength(c.in, headEnd);
        if (length == -2)
            return refuse(fd, c, "400 Bad Request");
        // The 4 is the blank line's CRLF pair: a head of 200 bytes with Content-Length 50 makes
        // 254. With no length given, -1 counts as an empty body.
        const size_t whole = headEnd + 4 + size_t(std::max(0LL, length));
        if (whole > limits.requestBytes)
            return refuse(fd, c, "413 Payload Too Large");
        if (c.in.size() >= whole) {
            // Bytes beyond the request, such as a second one sent along, are cut off and not
            // answered.
            c.in.resize(whole);
            return answer(fd, c);
        }
    }
}

void WatchFront::answer(int fd, Connection &c)
{
    // The routes run here, on the loop's thread, so no other connection moves until they return.
    HeldRequest request(fd, c.in);
    router.answer(request);
    reply(fd, c, std::move(request.out));
}

void WatchFront::refuse(int fd, Connection &c, const char *status)
{
    reply(fd, c, statusOnly(status));
}

void WatchFront::reply(int fd, Connection &c, std::string bytes)
{
    // Assigning a new string gives up the request's buffer, which clear() may keep while the reply
    // waits.
    c.in = std::string();
    // The bound covers all connections together: with 60 MiB unsent and a bound of 64, a reply of
    // 5 MiB is replaced by a short 503.
    if (unsent + bytes.size() > limits.replyBytes)
        bytes = statusOnly("503 Service Unavailable");
    c.out = std::move(bytes);
    unsent += c.out.size();
    c.replying = true;
    // The request's deadline stays in due; runDue() passes over it because replying no longer
    // matches.
    due.emplace(nowUs() + qint64(limits.replyMs) * 1000, Due{fd, c.serial, true});
    writeTo(fd, c);
}

void WatchFront::writeTo(int fd, Connection &c)
{
    while (c.sent < c.out.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // sent keeps the place, and ready() comes back here once the socket has room.
            loop.watch(EPOLL_CTL_MOD, fd, c.serial, EPOLLOUT);
            return;
        }
        if (n < 0)
            break; // the peer has gone
        c.sent += size_t(n);
        unsent -= size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    drop(fd);
}

void WatchFront::drop(int fd)
{
    const auto c = connections.find(fd);
    // Takes off what was not sent: of 1000 bytes with 600 sent, writeTo() has already subtracted
    // 600 and 400 go here. Before a reply both numbers are 0.
    if (c != connections.end())
        unsent -= c->second.out.size() - c->second.sent;
    // The loop lets go of the descriptor before it is closed, while the number still means this
    // connection.
    loop.forget(fd);
    ::close(fd);
    connections.erase(fd);
}

void WatchFront::runDue()
{
    const qint64 now = nowUs();
    if (listenAgainAt && listenAgainAt <= now) {
        listenAgainAt = 0;
        loop.watch(EPOLL_CTL_MOD, listener, 0, EPOLLIN);
    }
    while (!due.empty() && due.begin()->first <= now) {
        // Copied and erased first, because refuse() adds a new deadline to the same map.
        const Due d = due.begin()->second;
        due.erase(due.begin());
        const auto c = connections.find(d.fd);
        if (c == connections.end() || c->second.serial != d.serial ||
            c->second.replying != d.replying)
            continue; // closed, or its request answered, meanwhile
        if (d.replying)
            drop(d.fd); // the client does not take its reply
        else
            refuse(d.fd, c->second, "408 Request Timeout");
    }
}

qint64 WatchFront::nextDueUs() const
{
    // -1 means nothing is due. Otherwise it is the earlier of the accept pause's end and the first
    // deadline, which the multimap keeps in front.
    qint64 next = listenAgainAt ? listenAgainAt : -1;
    if (!due.empty() && (next < 0 || due.begin()->first < next))
        next = due.begin()->first;
    return next;
}
