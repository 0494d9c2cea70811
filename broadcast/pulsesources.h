#pragma once

#include "broadcast/pulseclient.h"

#include <QStringList>

#include <functional>
#include <optional>

struct pa_server_info;
struct pa_source_info;

// The PulseAudio server's sources, every one but the server's default, in the server's order;
// read again whenever a source or the default changes. The callbacks run on libpulse's thread.
class PulseSources
{
public:
    PulseSources(std::function<void(const QStringList &)> onList, std::function<void()> onLost);
    ~PulseSources();

    // Waits at most `ms` for the first list; nothing when the server did not give one by then.
    std::optional<QStringList> firstList(int ms);

private:
    void stateChanged(PulseClient::State state);
    void read();
    static void serverRead(pa_context *c, const pa_server_info *info, void *self);
    static void sourceRead(pa_context *c, const pa_source_info *info, int eol, void *self);

    std::function<void(const QStringList &)> listed;
    std::function<void()> lost;
    // Touched on libpulse's thread, or with its lock held.
    bool reading = false;
    bool again = false; // a change came while a reading ran
    QString fallback;   // the server's default source
    QStringList names;  // the reading under way
    std::optional<QStringList> first;
    PulseClient client; // last: its thread calls into the members above
};
