/*
 * Moves audio from a PulseAudio source into a buffer that another thread empties. start() waits
 * for the connection, then for the stream; after that libpulse's thread appends in readable() and
 * take() carries the bytes off. The client's lock covers the stream and `live`, while `guard`
 * covers just the waiting bytes and their drop count, so take() needs no hold on the connection.
 */
#include "broadcast/pulserecord.h"

#include "deviceapi/logging.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>

namespace
{

constexpr int WaitMs = 3000; // for the server to answer a connection or a stream
// Integer division gives 176, not 176.4, so the backlog limit is 3520000 bytes, slightly under 20
// seconds.
constexpr int BytesPerMs = 44100 * 4 / 1000;
const pa_sample_spec Spec = {PA_SAMPLE_S16LE, 44100, 2};

} // namespace

PulseRecord::PulseRecord(std::function<void()> arrived, std::function<void()> ended)
    : notify(std::move(arrived)), gone(std::move(ended)),
      client("LumoraVexa capture", [this](PulseClient::State s) {
          // Until start() has succeeded `live` is false, so a connection that fails early only
          // wakes the waiter and reports no end.
          if (s == PulseClient::State::Gone)
              endOnce();
          client.wake();
      })
{
}

PulseRecord::~PulseRecord()
{
    PulseClient::Lock lock(client);
    if (!stream)
        return;
    // The callbacks go first, or the disconnect could report its own state change to an object
    // being destroyed. The lock is released when this body ends, before the client's destructor
    // takes it.
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

// Blocks the caller: up to WaitMs for the connection and as long again for the stream.
bool PulseRecord::start(const QString &source, int fragmentBytes)
{
    PulseClient::Lock lock(client);
    if (stream || source.isEmpty())
        return false;
    if (!client.waitFor([this] { return client.state() == PulseClient::State::Ready; }, WaitMs)) {
        qCDebug(lcBroadcast) << "the audio server cannot be reached";
        return false;
    }
    stream = pa_stream_new(client.context(), "LumoraVexa broadcast", &Spec, nullptr);
    if (!stream)
        return false;
    // Set before connecting, so that no state change or early fragment is missed.
    pa_stream_set_state_callback(stream, &PulseRecord::streamState, this);
    pa_stream_set_read_callback(stream, &PulseRecord::readable, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(fragmentBytes);
    const QByteArray name = source.toUtf8();
    // Never moved: a source that goes ends the capture rather than handing it to another
    // input (the server's default, on a desktop the built-in microphone).
    const bool connected =
        pa_stream_connect_record(
            stream, name.constData(), &attr,
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) == 0 &&
        client.waitFor([this] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; },
                       WaitMs) &&
        pa_stream_get_state(stream) == PA_STREAM_READY;
    if (connected) {
        // Still under the lock: a stream that fails after the check finds `live` set, and its end
        // is reported.
        live = true;
        return true;
    }
    qCDebug(lcBroadcast) << "audio input" << source
                         << "did not start:" << pa_strerror(pa_context_errno(client.context()));
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    // Keeps the destructor from releasing the stream a second time.
    stream = nullptr;
    return false;
}

QByteArray PulseRecord::take()
{
    QMutexLocker locker(&guard);
    if (dropped > 0) {
        qCWarning(lcBroadcast) << "the capture fell" << dropped / BytesPerMs
                               << "ms behind and dropped them";
        dropped = 0;
    }
    QByteArray out;
    // A swap keeps `guard` for a moment only, however much is waiting, so libpulse's thread is
    // hardly held up.
    out.swap(waiting);
    return out;
}

void PulseRecord::readable(pa_stream *s, size_t, void *self)
{
    auto *me = static_cast<PulseRecord *>(self);
    const void *data = nullptr;
    size_t bytes = 0;
    // Zero bytes from the peek mean an empty buffer, which must not be dropped, so the loop ends
    // there.
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        bool first = false;
        {
            QMutexLocker locker(&me->guard);
            first = me->waiting.isEmpty();
            if (data)
                me->waiting.append(static_cast<const char *>(data), int(bytes));
            else // a hole in the stream: silence keeps the timing
                me->waiting.append(int(bytes), '\0');
            const int over = me->waiting.size() - MaxBacklogMs * BytesPerMs;
            if (over > 0) {
                // 10 bytes over cut 8: a cut inside a 4-byte frame would shift the samples between
                // the channels.
                const int cut = over - over % 4; // whole frames
                me->waiting.remove(0, cut);
                me->dropped += cut;
            }
        }
        pa_stream_drop(s);
        // Later fragments need no notice of their own, since one take() fetches everything that
        // waits.
        if (first)
            me->notify();
    }
}

void PulseRecord::streamState(pa_stream *s, void *self)
{
    auto *me = static_cast<PulseRecord *>(self);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        me->endOnce();
    me->client.wake();
}

// A failed stream and a lost connection can both lead here; `live` lets only the first through.
void PulseRecord::endOnce()
{
    if (!live)
        return;
    live = false;
    qCDebug(lcBroadcast) << "the audio input ended";
    gone();
}
