/*
 * Lets the server library read a request partly or wholly taken off the socket already. The base
 * class records itself as its thread's current stream and looks up both addresses from the
 * descriptor. The buffered kind reads from memory, gathers the reply and notes a delay, while the
 * socket kind uses up its head before it turns to the socket.
 */
#include "requeststreams.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace
{

// As long as the server library waits for a peer by default.
constexpr int waitMs = 5000;

void addressOf(const sockaddr_storage &a, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

bool ready(int fd, short events)
{
    // A signal restarts the full wait; false means a timeout or a poll error. A hang-up also
    // counts as ready, leaving recv or send to report it.
    pollfd p{fd, events, 0};
    int n;
    do
        n = ::poll(&p, 1, waitMs);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

} // namespace

thread_local FdStream *FdStream::serving = nullptr;

FdStream::FdStream(int fd) : fd(fd)
{
    // One slot per thread, not a stack: streams on a thread must not overlap, and each must be
    // destroyed where it was made.
    serving = this;
}

FdStream::~FdStream()
{
    serving = nullptr;
}

FdStream *FdStream::current()
{
    return serving;
}

ssize_t FdStream::take(const std::string &from, size_t *pos, char *ptr, size_t size)
{
    // With 10 bytes in from, *pos at 8 and size 5, this copies 2; the next call returns 0.
    const size_t n = std::min(size, from.size() - *pos);
    std::memcpy(ptr, from.data() + *pos, n);
    *pos += n;
    return ssize_t(n);
}

void FdStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        addressOf(a, ip, port);
}

void FdStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        addressOf(a, ip, port);
}

bool BufferedStream::holdReply(int ms)
{
    held = ms;
    return true;
}

ssize_t BufferedStream::write(const char *ptr, size_t size)
{
    out.append(ptr, size);
    return ssize_t(size);
}

bool SocketStream::is_readable() const
{
    return pos < head.size() || ready(fd, POLLIN);
}

bool SocketStream::is_writable() const
{
    return ready(fd, POLLOUT);
}

ssize_t SocketStream::read(char *ptr, size_t size)
{
    if (pos < head.size())
        return take(head, &pos, ptr, size);
    const ssize_t n = ready(fd, POLLIN) ? ::recv(fd, ptr, size, 0) : -1;
    // A timeout, an orderly close and an error all set this, and nothing resets it.
    broken = broken || n <= 0;
    return n;
}

ssize_t SocketStream::write(const char *ptr, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        if (!ready(fd, POLLOUT))
            return -1;
        // send may take only part, hence the loop; MSG_NOSIGNAL turns a vanished peer into an
        // error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, ptr + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0)
            return -1;
        sent += size_t(n);
    }
    return ssize_t(sent);
}
