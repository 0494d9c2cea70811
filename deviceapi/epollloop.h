#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>

// A thread that waits on many descriptors at once (epoll) and on the next of its owner's
// deadlines: what the servers that take every connection on one thread share (the
// simulator's event front, the fleet watch's HTTP front). Each descriptor is watched with a
// serial that comes back with its events, so that a number closed and reused meanwhile is not
// taken for the earlier connection.
class EpollLoop
{
public:
    struct Handlers {
        // A descriptor is ready (or hung up, or failed: the events say).
        std::function<void(int fd, quint32 serial, quint32 events)> ready;
        // When the next deadline is due (nowUs()'s clock), or -1 for none.
        std::function<qint64()> nextDueUs;
        // After each turn: whatever is due.
        std::function<void()> runDue;
    };

    EpollLoop();
    ~EpollLoop(); // stops
    EpollLoop(const EpollLoop &) = delete;
    EpollLoop &operator=(const EpollLoop &) = delete;

    // EPOLL_CTL_ADD or EPOLL_CTL_MOD; events 0 hears only of hang-ups and errors.
    void watch(int op, int fd, quint32 serial, quint32 events);
    void forget(int fd);
    void start(const Handlers &handlers);
    // Wakes the thread and joins it; the handlers are not called any more.
    void stop();
    // The monotonic clock, in microseconds.
    static qint64 nowUs();

private:
    void run();

    Handlers handlers;
    int epollFd;
    int wakeFd;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
