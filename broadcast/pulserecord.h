#pragma once

#include "broadcast/pulseclient.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>

struct pa_stream;

// Reads one source of the PulseAudio server as 44.1 kHz 16-bit stereo. libpulse's thread
// takes every fragment off the server as it arrives and keeps it until take(), so a busy
// reader loses nothing; only a backlog beyond MaxBacklogMs is dropped, oldest first. The
// capture stays on the source it was given: when that source goes, or the server, it ends.
class PulseRecord
{
public:
    static constexpr int MaxBacklogMs = 20000;

    // `arrived` runs on libpulse's thread when bytes wait and none waited before; `ended`
    // there when a started capture ends on its own (its source or the server went away).
    PulseRecord(std::function<void()> arrived, std::function<void()> ended);
    ~PulseRecord();

    // Starts reading `source`, `fragmentBytes` at a time; false when there is no server or
    // no such source. An empty name is no source: the server's default is never taken.
    bool start(const QString &source, int fragmentBytes);
    QByteArray take();

private:
    static void readable(pa_stream *s, size_t bytes, void *self);
    static void streamState(pa_stream *s, void *self);
    void endOnce(); // with the client's lock

    std::function<void()> notify;
    std::function<void()> gone;
    bool live = false; // started and not ended, with the client's lock
    QMutex guard;      // over waiting and dropped
    QByteArray waiting;
    qint64 dropped = 0;
    pa_stream *stream = nullptr; // with the client's lock
    PulseClient client;          // last: its thread calls into the members above
};
