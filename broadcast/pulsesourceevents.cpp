/*
 * Watches a PulseAudio connection and turns its events into two callbacks. Once the context is
 * ready, stateChanged() subscribes to source and server events, which lead to changed(); a failed
 * or ended connection leads to lost().
 */
#include "broadcast/pulsesourceevents.h"

#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

PulseSourceEvents::PulseSourceEvents(std::function<void()> onChange, std::function<void()> onLost)
    : changed(std::move(onChange)), lost(std::move(onLost))
{
    loop = pa_threaded_mainloop_new();
    if (!loop) {
        // Here lost() runs inside the constructor, on the caller's thread.
        lost();
        return;
    }
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "LumoraVexa inputs");
    pa_context_set_state_callback(context, &PulseSourceEvents::stateChanged, this);
    // Held across the start, so the loop's thread handles nothing until the connection has been
    // requested.
    pa_threaded_mainloop_lock(loop);
    const bool started = pa_threaded_mainloop_start(loop) == 0 &&
                         pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0;
    pa_threaded_mainloop_unlock(loop);
    if (!started)
        lost();
}

PulseSourceEvents::~PulseSourceEvents()
{
    if (!loop)
        return;
    // Joins the thread, so it must be called without the lock; afterwards no callback can run and
    // the rest needs no lock.
    pa_threaded_mainloop_stop(loop);
    // Cleared before disconnecting, whose terminated state would otherwise be reported through
    // lost().
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
}

void PulseSourceEvents::stateChanged(pa_context *c, void *self)
{
    auto *me = static_cast<PulseSourceEvents *>(self);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(
            c,
            [](pa_context *, pa_subscription_event_type_t, uint32_t, void *s) {
                static_cast<PulseSourceEvents *>(s)->changed();
            },
            me);
        // Drops just this reference to the operation; the subscription stays.
        pa_operation_unref(pa_context_subscribe(
            c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        me->changed(); // whatever happened while connecting
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        me->lost();
        break;
    default:
        break;
    }
}
