/*
 * Runs one thread that sleeps in epoll_wait until a descriptor is ready, the owner's next deadline
 * comes or stop() writes to the eventfd. Each turn passes the ready descriptors to the owner and
 * then runs what is due, so the handlers run on that thread. Nothing resets the stopping flag, so
 * a loop serves one start() and one stop().
 */
#include "deviceapi/epollloop.h"

#include <algorithm>
#include <climits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace
{

constexpr int readyAtOnce = 256;

quint64 tag(int fd, quint32 serial)
{
    return quint64(serial) << 32 | quint32(fd);
}

} // namespace

EpollLoop::EpollLoop()
    : epollFd(epoll_create1(EPOLL_CLOEXEC)), wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    watch(EPOLL_CTL_ADD, wakeFd, 0, EPOLLIN);
}

EpollLoop::~EpollLoop()
{
    stop();
    ::close(wakeFd);
    ::close(epollFd);
}

qint64 EpollLoop::nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void EpollLoop::watch(int op, int fd, quint32 serial, quint32 events)
{
    epoll_event e{};
    e.events = events;
    e.data.u64 = tag(fd, serial);
    epoll_ctl(epollFd, op, fd, &e);
}

void EpollLoop::forget(int fd)
{
    epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

void EpollLoop::start(const Handlers &h)
{
    handlers = h;
    thread = std::thread([this] { run(); });
}

void EpollLoop::stop()
{
    if (!thread.joinable())
        return;
    // Set before the wake-up, or the thread could wake, find the flag unset and sleep again.
    stopping = true;
    eventfd_write(wakeFd, 1);
    thread.join();
}

void EpollLoop::run()
{
    epoll_event ready[readyAtOnce];
    while (!stopping) {
        int waitMs = -1;
        const qint64 next = handlers.nextDueUs();
        if (next >= 0) {
            const qint64 left = next - nowUs();
            // Rounded up to whole milliseconds: with 1500 us left it waits 2 ms, since 1 ms would
            // wake before the deadline.
            waitMs = left <= 0 ? 0 : int(std::min<qint64>((left + 999) / 1000, INT_MAX));
        }
        const int count = epoll_wait(epollFd, ready, readyAtOnce, waitMs);
        for (int i = 0; i < count && !stopping; ++i) {
            const int fd = int(quint32(ready[i].data.u64));
            if (fd == wakeFd) {
                // The watch is level-triggered, so an undrained counter would end every later wait
                // at once.
                eventfd_t drained;
                eventfd_read(wakeFd, &drained);
                continue;
            }
            handlers.ready(fd, quint32(ready[i].data.u64 >> 32), ready[i].events);
        }
        handlers.runDue();
    }
}
