#pragma once

#include <functional>

struct pa_context;
struct pa_threaded_mainloop;

// One connection to the PulseAudio server, served by a thread of libpulse's own. Every touch of
// the connection's objects from another thread holds the lock (Lock); callbacks run on
// libpulse's thread with the lock already held. Letting go locks, ends the connection, unlocks,
// then stops the thread, so libpulse's thread never walks the connection's events while they
// are taken apart.
class PulseClient
{
public:
    enum class State { Connecting, Ready, Gone };

    // Starts connecting at once (never starting a server). `stateChanged` runs on libpulse's
    // thread, with the lock held, when the connection becomes ready or is gone.
    PulseClient(const char *name, std::function<void(State)> stateChanged);
    ~PulseClient();
    PulseClient(const PulseClient &) = delete;
    PulseClient &operator=(const PulseClient &) = delete;

    pa_context *context() const { return ctx; }
    State state() const; // with the lock held

    // With the lock held: waits until `done` holds, the connection is gone or `ms` have passed;
    // tells whether `done` holds. Callbacks wake the waiter through wake().
    bool waitFor(const std::function<bool()> &done, int ms);
    void wake();

    class Lock
    {
    public:
        explicit Lock(PulseClient &client);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *loop;
    };

private:
    static void contextState(pa_context *c, void *self);

    std::function<void(State)> changed;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *ctx = nullptr;
    bool running = false; // connecting, with libpulse's thread started
};
