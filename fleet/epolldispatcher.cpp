#include "fleet/epolldispatcher.h"

#ifdef Q_OS_LINUX

#include "deviceapi/logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <QVarLengthArray>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace
{

constexpr int readyAtOnce = 256;

qint64 nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Tells a notifier its descriptor is ready; false when there is none of that kind.
bool activate(QSocketNotifier *notifier)
{
    if (!notifier)
        return false;
    QEvent activated(QEvent::SockAct);
    QCoreApplication::sendEvent(notifier, &activated);
    return true;
}

} // namespace

QAbstractEventDispatcher *eventDispatcherForManySockets()
{
    auto *loop = new EpollDispatcher;
    if (loop->isValid())
        return loop;
    delete loop; // Qt's own loop does then
    return nullptr;
}

EpollDispatcher::EpollDispatcher(QObject *parent)
    : QAbstractEventDispatcher(parent), epollFd(epoll_create1(EPOLL_CLOEXEC)),
      wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = quint32(wakeFd);
    valid = epollFd >= 0 && wakeFd >= 0 && epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wake) == 0;
    const int why = errno; // before the warning's own calls change it
    if (!valid)
        qCWarning(lcApp) << "event loop: no epoll:" << qt_error_string(why);
}

EpollDispatcher::~EpollDispatcher()
{
    ::close(wakeFd);
    ::close(epollFd);
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    interrupted = false;
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool sockets = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
    const bool withTimers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    // Events posted from now on write to wakeFd, so the wait below cannot sleep through them.
    const bool wait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !interrupted;
    if (wait)
        emit aboutToBlock();
    // Descriptors epoll cannot watch (regular files) are always ready, as poll() says.
    const bool alwaysReady = sockets && !unwatchable.isEmpty();
    const int timeout = !wait || alwaysReady ? 0 : withTimers ? msToNextTimer() : -1;
    epoll_event ready[readyAtOnce];
    int count;
    if (sockets) {
        count = epoll_wait(epollFd, ready, readyAtOnce, timeout);
    } else { // sockets left ready must not end the wait: only a wake-up does
        pollfd wake{wakeFd, POLLIN, 0};
        count = ::poll(&wake, 1, timeout) > 0 ? 1 : 0;
        ready[0].data.u64 = quint32(wakeFd);
    }
    if (wait)
        emit awake();

    bool handled = count > 0 && dispatchSockets(ready, count);
    if (alwaysReady)
        handled = dispatchUnwatchable() || handled;
    if (withTimers)
        handled = dispatchTimers() || handled;
    return handled;
}

// What each kind of notifier is told of, as Qt's own loops do: a hang-up or an error wakes
// them all, so the socket reads its end or its error.
bool EpollDispatcher::dispatchSockets(const epoll_event *ready, int count)
{
    static const quint32 wakes[3] = {EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLHUP | EPOLLERR,
                                     EPOLLPRI | EPOLLHUP | EPOLLERR};
    bool handled = false;
    for (int i = 0; i < count; ++i) {
        const int fd = int(quint32(ready[i].data.u64));
        const quint32 serial = quint32(ready[i].data.u64 >> 32);
        if (fd == wakeFd) {
            eventfd_t drained;
            (void)!eventfd_read(wakeFd, &drained);
            continue;
        }
        for (int kind = 0; kind < 3; ++kind) {
            if (!(ready[i].events & wakes[kind]))
                continue;
            // Looked up again each time: an earlier handler may have disabled or deleted it,
            // or closed the descriptor and had its number given to a new one.
            const auto w = watches.constFind(fd);
            if (w == watches.constEnd() || w->serial != serial)
                break;
            handled = activate(w->notifiers[kind]) || handled;
        }
    }
    return handled;
}

bool EpollDispatcher::dispatchUnwatchable()
{
    bool handled = false;
    const QList<int> fds = unwatchable.keys();
    for (int fd : fds)
        for (int kind : {int(QSocketNotifier::Read), int(QSocketNotifier::Write)}) {
            const auto w = unwatchable.constFind(fd); // a handler may have changed it
            if (w == unwatchable.constEnd())
                break;
            handled = activate(w->notifiers[kind]) || handled;
        }
    return handled;
}

bool EpollDispatcher::dispatchTimers()
{
    const qint64 now = nowUs();
    // Those due at this turn; one started or re-armed while they fire waits for the next.
    QVarLengthArray<int, 64> due;
    for (auto it = byDue.begin(); it != byDue.end() && it->first <= now; ++it)
        due.append(it->second);
    bool handled = false;
    for (int id : due) {
        auto t = timers.find(id);
        if (t == timers.end() || t->due > now)
            continue; // killed, restarted or fired (by a nested loop) meanwhile
        const qint64 period = qint64(t->interval) * 1000;
        setDue(*t, id, t->due + period > now ? t->due + period : now + period);
        if (t->firing)
            continue; // its handler is still running: this shot is skipped
        t->firing = true;
        const bool counts = t->interval > 0; // as Qt's loops: a zero timer is idle work
        QTimerEvent event(id);
        QCoreApplication::sendEvent(t->object, &event);
        handled = handled || counts;
        t = timers.find(id);
        if (t != timers.end())
            t->firing = false;
    }
    return handled;
}

// The next timer that can fire: one whose handler is still running (in a nested loop) does not
// count, or a zero timer would keep that loop from ever waiting.
std::multimap<qint64, int>::const_iterator EpollDispatcher::nextDue() const
{
    auto it = byDue.cbegin();
    while (it != byDue.cend() && timers.value(it->second).firing)
        ++it;
    return it;
}

int EpollDispatcher::msToNextTimer() const
{
    const auto next = nextDue();
    if (next == byDue.cend())
        return -1;
    const qint64 left = next->first - nowUs();
    if (left <= 0)
        return 0;
    return int(qMin<qint64>((left + 999) / 1000, INT_MAX)); // never a millisecond early
}

bool EpollDispatcher::hasPendingEvents()
{
    const auto next = nextDue();
    return next != byDue.cend() && next->first <= nowUs();
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    if (unwatchable.contains(fd)) {
        unwatchable[fd].notifiers[notifier->type()] = notifier;
        return;
    }
    Watch w = watches.value(fd);
    if (!watches.contains(fd))
        w.serial = ++serials; // a descriptor newly watched, perhaps a number used before
    w.notifiers[notifier->type()] = notifier;
    watch(fd, w);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const auto fallback = unwatchable.find(fd);
    if (fallback != unwatchable.end()) {
        if (fallback->notifiers[notifier->type()] == notifier)
            fallback->notifiers[notifier->type()] = nullptr;
        const QSocketNotifier *const *n = fallback->notifiers;
        if (!n[0] && !n[1] && !n[2])
            unwatchable.erase(fallback);
        return;
    }
    auto it = watches.find(fd);
    if (it == watches.end() || it->notifiers[notifier->type()] != notifier)
        return;
    Watch w = *it;
    w.notifiers[notifier->type()] = nullptr;
    watch(fd, w);
}

// Tells the kernel what is now watched on fd. A descriptor closed while watched left the
// kernel's set by itself, and may come back as a new one: either way the call that fits is
// tried after the one that did not.
void EpollDispatcher::watch(int fd, const Watch &w)
{
    epoll_event e{};
    static const quint32 kinds[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
    for (int kind = 0; kind < 3; ++kind)
        if (w.notifiers[kind])
            e.events |= kinds[kind];
    const bool known = watches.contains(fd);
    if (!e.events) {
        watches.remove(fd);
        epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, &e);
        return;
    }
    e.data.u64 = quint64(w.serial) << 32 | quint32(fd);
    watches.insert(fd, w);
    int done = epoll_ctl(epollFd, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &e);
    int why = errno;
    if (done != 0 && (why == ENOENT || why == EEXIST)) {
        done = epoll_ctl(epollFd, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &e);
        why = errno;
    }
    if (done == 0)
        return;
    watches.remove(fd);
    if (why == EPERM) { // a regular file or a directory: always ready, handled at every turn
        qCWarning(lcApp) << "event loop: descriptor" << fd
                         << "cannot be watched by epoll; it is treated as always ready";
        unwatchable.insert(fd, w);
        return;
    }
    qCWarning(lcApp) << "event loop: cannot watch descriptor" << fd << qt_error_string(why);
}

void EpollDispatcher::registerTimer(int timerId, int interval, Qt::TimerType type, QObject *object)
{
    Timer &t = timers[timerId];
    t = Timer{object, interval, type, 0, byDue.end()};
    ids.insert(object, timerId);
    setDue(t, timerId, nowUs() + qint64(interval) * 1000);
}

void EpollDispatcher::setDue(Timer &timer, int timerId, qint64 dueUs)
{
    if (timer.slot != byDue.end())
        byDue.erase(timer.slot);
    timer.due = dueUs;
    timer.slot = byDue.emplace(dueUs, timerId);
}

bool EpollDispatcher::unregisterTimer(int timerId)
{
    const auto t = timers.find(timerId);
    if (t == timers.end())
        return false;
    byDue.erase(t->slot);
    ids.remove(t->object, timerId);
    timers.erase(t);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject *object)
{
    const QList<int> of = ids.values(object);
    for (int id : of)
        unregisterTimer(id);
    return !of.isEmpty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> out;
    for (auto it = ids.constFind(object); it != ids.constEnd() && it.key() == object; ++it) {
        const Timer t = timers.value(it.value());
        out << TimerInfo(it.value(), t.interval, t.type);
    }
    return out;
}

int EpollDispatcher::remainingTime(int timerId)
{
    const auto t = timers.constFind(timerId);
    if (t == timers.constEnd())
        return -1;
    return int(qMax<qint64>(0, (t->due - nowUs() + 999) / 1000));
}

void EpollDispatcher::wakeUp()
{
    eventfd_write(wakeFd, 1);
}

void EpollDispatcher::interrupt()
{
    interrupted = true;
    wakeUp();
}

#else

QAbstractEventDispatcher *eventDispatcherForManySockets()
{
    return nullptr;
}

#endif
