#pragma once

#include <QAbstractEventDispatcher>

// An event loop for a thread that keeps thousands of sockets open at once, as reading a
// fleet does: the kernel keeps the watched sockets (epoll) and timers are kept by when they
// are due, so a turn of the loop costs what happened in it, not what is open. Qt's own loops
// walk every watched socket at each turn and, with glib, at each change.
//
// Null where the platform has no epoll: the thread keeps Qt's loop.
QAbstractEventDispatcher *eventDispatcherForManySockets();

#ifdef Q_OS_LINUX

#include <QHash>
#include <QMultiHash>

#include <atomic>
#include <map>

class QSocketNotifier;

class EpollDispatcher : public QAbstractEventDispatcher
{
    Q_OBJECT
public:
    explicit EpollDispatcher(QObject *parent = nullptr);
    ~EpollDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    bool hasPendingEvents() override;
    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;
    void registerTimer(int timerId, int interval, Qt::TimerType type, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;
    void flush() override {}
    bool isValid() const { return valid; }

private:
    // The notifiers on one descriptor, one per kind (read, write, exception).
    struct Watch {
        QSocketNotifier *notifiers[3] = {};
        quint32 serial = 0; // tells this watch's events from an earlier one's on the same number
    };
    struct Timer {
        QObject *object;
        int interval;
        Qt::TimerType type;
        qint64 due;                                // monotonic clock, us
        std::multimap<qint64, int>::iterator slot; // its place in byDue
        bool firing = false;
    };
    void watch(int fd, const Watch &w);
    bool dispatchSockets(const struct epoll_event *ready, int count);
    bool dispatchUnwatchable();
    bool dispatchTimers();
    std::multimap<qint64, int>::const_iterator nextDue() const;
    void setDue(Timer &timer, int timerId, qint64 dueUs);
    int msToNextTimer() const;

    int epollFd;
    int wakeFd;
    bool valid;
    quint32 serials = 0;
    std::atomic<bool> interrupted{false};
    QHash<int, Watch> watches;        // by descriptor
    QHash<int, Watch> unwatchable;    // descriptors epoll refuses (regular files), by number
    QHash<int, Timer> timers;         // by id
    QMultiHash<QObject *, int> ids;   // timer ids by object
    std::multimap<qint64, int> byDue; // when due (monotonic clock, us) -> timer id
};

#endif
