#pragma once

#include "deviceapi/epollloop.h"

#include <QtGlobal>

#include <map>
#include <string>
#include <unordered_map>

class HttpFront;

// Takes the connections of every device of the simulator on one thread: it accepts them,
// reads each request, has the device's front answer it, and sends the reply, held back by
// the reply delay without a thread waiting for each. Five hundred devices answering late
// then cost the processor what their requests cost, not thousands of threads waking.
// A request that streams (a large upload, a canned reply sent in pieces) goes on to a worker
// of its front with the bytes read so far.
class EventFront
{
public:
    EventFront();
    ~EventFront(); // stops; replies still held back are dropped with their connections
    EventFront(const EventFront &) = delete;
    EventFront &operator=(const EventFront &) = delete;

    // A front's listening socket, bound and listening; before start().
    void add(int listeningSocket, HttpFront *front);
    void start();
    void stop();

private:
    struct Connection {
        HttpFront *front = nullptr;
        quint32 serial = 0; // tells a descriptor's connections apart when it is reused
        std::string in;
        std::string target;
        size_t whole = 0; // the request's length once its head was read
        std::string out;
        size_t sent = 0;
        bool answered = false;
        bool sending = false; // the reply is due (answered and no longer held back)
    };
    void ready(int fd, quint32 serial, quint32 events);
    void acceptAll(int listener, HttpFront *front);
    void readFrom(int fd, Connection &c);
    void answer(int fd, Connection &c);
    void writeTo(int fd, Connection &c);
    void handOff(int fd, Connection &c);
    void drop(int fd);
    void schedule(qint64 dueUs, int fd, quint32 serial, bool reply);
    void runDue();
    qint64 nextDueUs() const;
    void pauseListening();

    EpollLoop loop;
    std::unordered_map<int, HttpFront *> listeners;
    std::unordered_map<int, Connection> connections;
    // What is due when (monotonic clock, us): a reply held back, or the end of the time a
    // connection has to send its request.
    struct Due {
        int fd;
        quint32 serial;
        bool reply;
    };
    std::multimap<qint64, Due> due;
    quint32 serials = 0;
    qint64 listenAgainAt = 0; // while no descriptor could be had: when to try accepting again
};
