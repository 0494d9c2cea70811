#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A limit on silence: expired() once nothing has moved for the given time. Noting movement
// only reads the clock; the timer is set again when it fires early, not on every byte, which
// keeps hundreds of requests at once from reshuffling the thread's timers all the time.
class IdleWatch : public QObject
{
    Q_OBJECT
public:
    explicit IdleWatch(QObject *parent = nullptr);
    // Watches from now on, with this limit.
    void start(int ms);
    // Something moved: the limit counts from now.
    void moved() { since.start(); }
    void stop() { timer.stop(); }

signals:
    void expired();

private:
    QTimer timer;
    QElapsedTimer since;
    int limitMs = 0;
};
