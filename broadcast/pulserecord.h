#pragma once

#include "broadcast/pulseclient.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>

struct pa_stream;

// Reads one source of the PulseAudio server as 44.1 kHz 16-bit stereo. libpulse's thread
// takes every fragment off the server as it arrives and keeps it until take(), so a busy
// reader loses nothing; only a backlog beyond MaxBacklogMs is dropped, oldest first.
class PulseRecord
{
public:
    static constexpr int MaxBacklogMs = 20000;

    // `arrived` runs on libpulse's thread when bytes wait and none waited before.
    PulseRecord(std::function<void()> arrived);
    ~PulseRecord();

    // Starts reading `source` (the server's default for an empty name), `fragmentBytes` at a
    // time; false when there is no server or no such source.
    bool start(const QString &source, int fragmentBytes);
    QByteArray take();

private:
    static void readable(pa_stream *s, size_t bytes, void *self);
    static void streamState(pa_stream *s, void *self);

    std::function<void()> notify;
    QMutex guard; // over waiting and dropped
    QByteArray waiting;
    qint64 dropped = 0;
    pa_stream *stream = nullptr; // with the client's lock
    PulseClient client;          // last: its thread calls into the members above
};
