/*
 * Keeps a current list of sources by a chain of asynchronous calls: read() asks for the server's
 * default, serverRead() stores it and asks for the list, and sourceRead() gathers the names and
 * publishes them. The flags reading and again keep one chain running at a time.
 */
#include "broadcast/pulsesources.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

PulseSources::PulseSources(std::function<void(const QStringList &)> onList,
                           std::function<void()> onLost)
    : listed(std::move(onList)), lost(std::move(onLost)),
      client("LumoraVexa inputs", [this](PulseClient::State s) { stateChanged(s); })
{
}

PulseSources::~PulseSources() = default;

std::optional<QStringList> PulseSources::firstList(int ms)
{
    PulseClient::Lock lock(client);
    // The wait also ends when the connection is gone. Later complete readings replace first, so a
    // later call returns the newest list at once.
    client.waitFor([this] { return first.has_value(); }, ms);
    return first;
}

void PulseSources::stateChanged(PulseClient::State state)
{
    if (state == PulseClient::State::Gone) {
        lost();
        return;
    }
    pa_context *c = client.context();
    // Subscribed before the first reading, so a change during it is noticed.
    pa_context_set_subscribe_callback(
        c,
        [](pa_context *, pa_subscription_event_type_t, uint32_t, void *self) {
            static_cast<PulseSources *>(self)->read();
        },
        this);
    pa_operation_unref(pa_context_subscribe(
        c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr));
    read();
}

// The default source first, then the list: a change of either starts a whole new reading.
void PulseSources::read()
{
    // Several changes during one reading lead to a single further reading.
    if (reading) {
        again = true;
        return;
    }
    pa_operation *op =
        pa_context_get_server_info(client.context(), &PulseSources::serverRead, this);
    if (!op)
        return; // the connection is going; its end is reported
    // Set in time: the reply is handled later, by the main loop on this same thread.
    reading = true;
    pa_operation_unref(op);
}

void PulseSources::serverRead(pa_context *c, const pa_server_info *info, void *self)
{
    auto *me = static_cast<PulseSources *>(self);
    me->fallback = info && info->default_source_name ? QString::fromUtf8(info->default_source_name)
                                                     : QString();
    me->names.clear();
    pa_operation *op = pa_context_get_source_info_list(c, &PulseSources::sourceRead, me);
    // With no list coming, reading is cleared so that the next change can start afresh.
    if (op)
        pa_operation_unref(op);
    else
        me->reading = false;
}

void PulseSources::sourceRead(pa_context *, const pa_source_info *info, int eol, void *self)
{
    auto *me = static_cast<PulseSources *>(self);
    // Called with eol 0 for a source, then once with eol positive at the end of the list or
    // negative on failure.
    if (eol == 0 && info) {
        const QString name = QString::fromUtf8(info->name);
        if (name != me->fallback)
            me->names << name;
        return;
    }
    me->reading = false;
    // The names gathered may already be out of date, so they are read anew instead of published.
    if (me->again) {
        me->again = false;
        me->read();
        return;
    }
    if (eol < 0)
        return; // a failed reading; the next change reads again
    me->first = me->names;
    me->client.wake();
    me->listed(me->names);
}
