#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <algorithm>

// How late a 10 ms timer fires on the thread that runs it: every stall of that thread (the
// window's) shows as a late tick.
class StallProbe
{
public:
    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed() / 1000;
            late << qMax<qint64>(0, now - last - 10000);
            last = now;
        });
    }
    void start()
    {
        last = 0;
        clock.start();
        timer.start(10);
    }
    void stop() { timer.stop(); }
    qint64 elapsedMs() const { return clock.elapsed(); }
    int ticks() const { return late.size(); }
    // Lateness in ms at a permille of the ticks (500: median, 990: p99), and the worst.
    double lateMs(int permille) const
    {
        QList<qint64> sorted = late;
        std::sort(sorted.begin(), sorted.end());
        return sorted.value(int(qint64(sorted.size()) * permille / 1000)) / 1000.0;
    }
    double worstMs() const
    {
        return late.isEmpty() ? 0 : *std::max_element(late.begin(), late.end()) / 1000.0;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    QList<qint64> late; // microseconds past each 10 ms step
};
