#pragma once

#include "deviceapi/epollloop.h"

#include <httplib.h>

#include <QString>
#include <QtGlobal>

#include <map>
#include <string>
#include <unordered_map>

// The bounds of the watch service's HTTP front.
struct WatchLimits {
    int connections = 256;
    int requestMs = 5000;
    size_t requestBytes = 16 * 1024;
    int replyMs = 10000;
    size_t replyBytes = size_t(64) << 20;
};

// The watch service's HTTP side. cpp-httplib's server alone gives every connection a thread of
// a fixed pool for as long as it lasts, queues the rest without bound and times out each read,
// not the request: a few clients sending a byte every few seconds would hold every thread and
// delay a scrape behind them. So one thread takes every connection and reads each request whole
// before the routes (the library's, called on that thread) answer it, within bounds:
// - a whole request within requestMs of its connection, at most requestBytes of it;
// - at most connections at once: a new one beyond that ends the oldest still sending its
//   request (a scrape is read in one go and is never the oldest for long);
// - a reply taken by the client within replyMs, and at most replyBytes of replies unsent.
// One request a connection. What it answers is the routes' business; they must not block.
class WatchFront
{
public:
    explicit WatchFront(const WatchLimits &limits = WatchLimits());
    ~WatchFront(); // stops; connections still open are closed
    WatchFront(const WatchFront &) = delete;
    WatchFront &operator=(const WatchFront &) = delete;

    httplib::Server &routes() { return router; }
    // "127.0.0.1:12081", "[::1]:12081", "0.0.0.0:12081": a numeric address and a port.
    bool listen(const QString &addressAndPort, QString *error);
    void start();
    void stop();

private:
    struct Router : httplib::Server {
        void answer(httplib::Stream &stream);
    };
    struct Connection {
        quint32 serial = 0;
        qint64 acceptedUs = 0;
        std::string in;
        std::string out;
        size_t sent = 0;
        bool replying = false;
    };
    struct Due {
        int fd;
        quint32 serial;
        bool replying; // the deadline of its reply, not of its request
    };
    void ready(int fd, quint32 serial);
    void acceptAll();
    void readFrom(int fd, Connection &c);
    void answer(int fd, Connection &c);
    void refuse(int fd, Connection &c, const char *status);
    void reply(int fd, Connection &c, std::string bytes);
    void writeTo(int fd, Connection &c);
    void endOldestRequest();
    void drop(int fd);
    void runDue();
    qint64 nextDueUs() const;

    WatchLimits limits;
    Router router;
    int listener = -1;
    EpollLoop loop;
    std::unordered_map<int, Connection> connections;
    std::multimap<qint64, Due> due; // monotonic clock, us
    quint32 serials = 0;
    size_t unsent = 0; // bytes of replies not yet taken, over all connections
    qint64 listenAgainAt = 0;
};
