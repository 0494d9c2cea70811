#pragma once

#include <functional>

struct pa_context;
struct pa_threaded_mainloop;

// Tells when the PulseAudio server's sources, or its default source, change. The callbacks run
// on PulseAudio's own thread.
class PulseSourceEvents
{
public:
    PulseSourceEvents(std::function<void()> onChange, std::function<void()> onLost);
    ~PulseSourceEvents();

private:
    static void stateChanged(pa_context *c, void *self);

    std::function<void()> changed;
    std::function<void()> lost;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
};
