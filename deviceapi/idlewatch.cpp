/*
 * Measures silence with a single-shot timer that, on firing early, sleeps again for just the time
 * left.
 */
#include "deviceapi/idlewatch.h"

IdleWatch::IdleWatch(QObject *parent) : QObject(parent)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] {
        // With a limit of 30000 ms and movement at 20000, the first firing sees 10000 and waits
        // 20000 more.
        const qint64 quiet = since.elapsed();
        if (quiet < limitMs)
            timer.start(int(limitMs - quiet));
        else
            emit expired();
    });
}

void IdleWatch::start(int ms)
{
    limitMs = ms;
    since.start();
    timer.start(ms);
}
