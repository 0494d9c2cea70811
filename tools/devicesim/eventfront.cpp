#include "eventfront.h"

#include "httpfront.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr size_t headLimit = 64 * 1024;
constexpr long long bufferedBody = 64 * 1024; // a larger body streams through a worker
constexpr qint64 requestTimeUs = 5 * 1000000; // for the whole request, as the library waits
constexpr qint64 acceptPauseUs = 100 * 1000;  // out of descriptors: before accepting again

qint64 nowUs()
{
    return EpollLoop::nowUs();
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct RequestHead {
    std::string target;
    long long length = -1; // none given
    bool chunked = false;
    // Cases the server library handles on the socket: a body up to the end of the connection,
    // lengths that disagree, a client waiting to be told to go on.
    bool unusual = false;
};

// The request line's target and how the body is framed, from the head before its blank line.
RequestHead readHead(const std::string &in, size_t headEnd)
{
    RequestHead h;
    const size_t lineEnd = in.find("\r\n");
    const size_t a = in.find(' ');
    const size_t b = a < lineEnd ? in.find(' ', a + 1) : std::string::npos;
    if (b < lineEnd)
        h.target = in.substr(a + 1, b - a - 1);
    const std::string method = in.substr(0, std::min(a, lineEnd));
    for (size_t at = lineEnd + 2; at < headEnd;) {
        const size_t end = std::min(in.find("\r\n", at), headEnd);
        const size_t colon = in.find(':', at);
        if (colon < end) {
            const std::string name = lower(in.substr(at, colon - at));
            const std::string value = in.substr(colon + 1, end - colon - 1);
            if (name == "content-length") {
                const long long length = std::strtoll(value.c_str(), nullptr, 10);
                h.unusual = h.unusual || (h.length >= 0 && length != h.length) || length < 0;
                h.length = length;
            } else if (name == "transfer-encoding") {
                h.chunked = lower(value).find("identity") == std::string::npos;
            } else if (name == "expect") {
                h.unusual = true;
            }
        }
        at = end + 2;
    }
    if (h.length < 0 && !h.chunked && (method == "POST" || method == "PUT"))
        h.unusual = true;
    return h;
}

} // namespace

EventFront::EventFront() = default;

EventFront::~EventFront()
{
    stop();
    for (const auto &c : connections)
        ::close(c.first);
}

void EventFront::add(int listeningSocket, HttpFront *front)
{
    ::fcntl(listeningSocket, F_SETFL, ::fcntl(listeningSocket, F_GETFL) | O_NONBLOCK);
    listeners[listeningSocket] = front;
    loop.watch(EPOLL_CTL_ADD, listeningSocket, 0, EPOLLIN);
}

void EventFront::start()
{
    loop.start({[this](int fd, quint32 serial, quint32 events) { ready(fd, serial, events); },
                [this] { return nextDueUs(); }, [this] { runDue(); }});
}

void EventFront::stop()
{
    loop.stop();
}

void EventFront::ready(int fd, quint32 serial, quint32 events)
{
    const auto listener = listeners.find(fd);
    if (listener != listeners.end())
        return acceptAll(fd, listener->second);
    const auto c = connections.find(fd);
    if (c == connections.end() || c->second.serial != serial)
        return; // closed earlier in this turn
    if (c->second.sending)
        writeTo(fd, c->second); // writable, or the peer has gone: sending tells
    else if (c->second.answered)
        drop(fd); // gone while its reply was held back
    else if (events & EPOLLIN)
        readFrom(fd, c->second);
    else
        drop(fd);
}

void EventFront::acceptAll(int listener, HttpFront *front)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                pauseListening(); // no descriptor free: the connections wait in the backlog
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connection &c = connections[fd];
        c = Connection();
        c.front = front;
        c.serial = ++serials;
        loop.watch(EPOLL_CTL_ADD, fd, c.serial, EPOLLIN);
        schedule(nowUs() + requestTimeUs, fd, c.serial, false);
    }
}

// Level-triggered, a listening socket with connections waiting would wake the loop at every
// turn while none can be taken: it is not watched for a moment.
void EventFront::pauseListening()
{
    for (const auto &l : listeners)
        loop.watch(EPOLL_CTL_MOD, l.first, 0, 0);
    listenAgainAt = nowUs() + acceptPauseUs;
}

void EventFront::readFrom(int fd, Connection &c)
{
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest comes later
        if (n <= 0)
            return drop(fd); // gone before its request was whole
        c.in.append(chunk, size_t(n));
        if (!c.whole) {
            const size_t headEnd = c.in.find("\r\n\r\n");
            if (headEnd == std::string::npos) {
                if (c.in.size() > headLimit)
                    return handOff(fd, c); // the server library refuses it as it should
                continue;
            }
            const RequestHead h = readHead(c.in, headEnd);
            if (h.chunked || h.unusual || h.length > bufferedBody || c.front->needsSocket(h.target))
                return handOff(fd, c);
            c.target = h.target;
            c.whole = headEnd + 4 + size_t(std::max(0LL, h.length));
        }
        if (c.in.size() >= c.whole) // a canned reply may have been queued meanwhile
            return c.front->needsSocket(c.target) ? handOff(fd, c) : answer(fd, c);
    }
}

void EventFront::answer(int fd, Connection &c)
{
    c.in.resize(c.whole);
    const int heldMs = c.front->answer(fd, c.in, &c.out);
    c.in = std::string();
    c.answered = true;
    loop.watch(EPOLL_CTL_MOD, fd, c.serial, 0); // only a hang-up or an error is told meanwhile
    if (heldMs > 0)
        schedule(nowUs() + qint64(heldMs) * 1000, fd, c.serial, true);
    else
        writeTo(fd, c);
}

void EventFront::writeTo(int fd, Connection &c)
{
    c.sending = true;
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            loop.watch(EPOLL_CTL_MOD, fd, c.serial, EPOLLOUT);
            return;
        }
        if (n < 0)
            break; // the peer has gone
        c.sent += size_t(n);
    }
    drop(fd);
}

void EventFront::schedule(qint64 dueUs, int fd, quint32 serial, bool reply)
{
    due.emplace(dueUs, Due{fd, serial, reply});
}

void EventFront::runDue()
{
    const qint64 now = nowUs();
    if (listenAgainAt && listenAgainAt <= now) {
        listenAgainAt = 0;
        for (const auto &l : listeners)
            loop.watch(EPOLL_CTL_MOD, l.first, 0, EPOLLIN);
    }
    while (!due.empty() && due.begin()->first <= now) {
        const Due d = due.begin()->second;
        due.erase(due.begin());
        const auto c = connections.find(d.fd);
        if (c == connections.end() || c->second.serial != d.serial)
            continue; // closed meanwhile
        if (d.reply)
            writeTo(d.fd, c->second);
        else if (!c->second.answered)
            drop(d.fd); // its request did not come whole in time
    }
}

qint64 EventFront::nextDueUs() const
{
    qint64 next = listenAgainAt ? listenAgainAt : -1;
    if (!due.empty() && (next < 0 || due.begin()->first < next))
        next = due.begin()->first;
    return next;
}

// The request goes on on a worker, as a blocking socket with what was read of it.
void EventFront::handOff(int fd, Connection &c)
{
    loop.forget(fd);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const timeval wait{5, 0}; // a peer that stops reading or sending ends the request
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    HttpFront *front = c.front;
    std::string head = std::move(c.in);
    connections.erase(fd);
    front->answerOnSocket(fd, std::move(head));
}

void EventFront::drop(int fd)
{
    loop.forget(fd);
    ::close(fd);
    connections.erase(fd);
}
