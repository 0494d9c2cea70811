/*
 * Runs a PulseAudio connection on a threaded main loop and lets another thread wait for what
 * happens on it. contextState() passes Ready and Gone to the owner's callback and then signals the
 * loop, so that a thread sleeping in waitFor() tests its condition again.
 */
#include "broadcast/pulseclient.h"

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

PulseClient::PulseClient(const char *name, std::function<void(State)> stateChanged)
    : changed(std::move(stateChanged))
{
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), name);
    if (!ctx)
        return;
    pa_context_set_state_callback(ctx, &PulseClient::contextState, this);
    // Connecting before the thread runs needs no lock; a refusal shows as the failed state.
    running = pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
              pa_threaded_mainloop_start(loop) == 0;
}

PulseClient::~PulseClient()
{
    if (!loop)
        return;
    if (ctx) {
        // The lock must be released before the stop below, which joins the thread and would
        // deadlock with it held.
        Lock lock(*this);
        // Disconnecting moves the context to its terminated state, which would otherwise call back
        // into an owner being destroyed.
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

PulseClient::State PulseClient::state() const
{
    // Tested before the context is asked, as ctx may be null when setting up failed.
    if (!running)
        return State::Gone;
    switch (pa_context_get_state(ctx)) {
    case PA_CONTEXT_READY:
        return State::Ready;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        return State::Gone;
    default:
        return State::Connecting;
    }
}

bool PulseClient::waitFor(const std::function<bool()> &done, int ms)
{
    if (done() || !running)
        return done();
    // Lives on this stack frame, so the timer that points to it is freed before returning.
    struct Deadline {
        PulseClient *client;
        bool passed;
    } deadline{this, false};
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(ms) * PA_USEC_PER_MSEC);
    // pa_threaded_mainloop_wait() has no time limit of its own; this timer event wakes the waiter
    // when ms have passed.
    pa_time_event *timer = api->time_new(
        api, &when,
        [](pa_mainloop_api *, pa_time_event *, const timeval *, void *d) {
            auto *dl = static_cast<Deadline *>(d);
            dl->passed = true;
            dl->client->wake();
        },
        &deadline);
    // The wait releases the lock while asleep, and a wake may concern something else, so the
    // conditions are tested again after it.
    while (!done() && !deadline.passed && state() != State::Gone)
        pa_threaded_mainloop_wait(loop);
    api->time_free(timer);
    return done();
}

void PulseClient::wake()
{
    // With 0 the caller does not wait for the woken thread to acknowledge, which suits callbacks
    // on the loop's own thread.
    pa_threaded_mainloop_signal(loop, 0);
}

void PulseClient::contextState(pa_context *c, void *self)
{
    auto *me = static_cast<PulseClient *>(self);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        me->changed(State::Ready);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        me->changed(State::Gone);
        break;
    default:
        return;
    }
    me->wake();
}

PulseClient::Lock::Lock(PulseClient &client) : loop(client.loop)
{
    pa_threaded_mainloop_lock(loop);
}

PulseClient::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(loop);
}
