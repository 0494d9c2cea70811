#pragma once

#include "devicestate.h"
#include "streamservice.h"
#include "workerpool.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// The device's HTTP API on port 12080 plus the simulator's own control endpoints under
// /sim/ (what was received, canned replies, state), for tests and training. The event front
// takes its connections and hands it each request, whole in memory or, for one that
// streams, as a socket to be served by the simulator's shared workers.
class HttpFront
{
public:
    HttpFront(DeviceState &state, StreamService &stream, const QString &storageDir,
              WorkerPool &workers);
    bool bind(const QString &address, int port);
    void setSigningKey(const QByteArray &privatePem);
    // Every reply to the device API leaves this much later (the /sim/ endpoints answer at once).
    void setReplyDelay(int ms) { replyDelayMs = ms; }
    int listeningSocket() const { return server.listeningSocket(); }
    // Whether a request for that target must be served on its socket: a canned reply for it
    // may come in pieces or late, uploads are to crawl, its path is encoded, or it waits on
    // the main thread (/sim/stream).
    bool needsSocket(const std::string &target);
    // Answers a whole request; the reply is to leave the returned milliseconds later.
    int answer(int fd, const std::string &request, std::string *reply);
    // Serves the request on a worker from its blocking socket, after the bytes already read
    // from it, and closes the socket.
    void answerOnSocket(int fd, std::string alreadyRead);
    // Stops taking connections; requests under way on workers end.
    void stop();

private:
    struct CannedReply {
        int status = 200;
        QByteArray body;
        int chunks = 1;
        int chunkPauseMs = 30; // between the pieces of a body sent in chunks
        int delayMs = 0;
        int times = 1;
        int truncateTo = -1; // announce the whole body, send this many bytes, then close
        QJsonObject headers; // extra response headers (Location, Set-Cookie, ...)
    };
    void serveDevice(const httplib::Request &req, httplib::Response &res,
                     const httplib::ContentReader *reader);
    // The request's body: its parts, files stored as they come.
    QList<FormPart> readParts(const httplib::Request &req, const httplib::ContentReader &reader);
    static void removeStoredFiles(const QList<FormPart> &parts);
    void record(const httplib::Request &req, const QList<FormPart> &parts);
    static void reply(httplib::Response &res, const CannedReply &r);
    // The update service's signature of the list last served at listPath (empty: none).
    QByteArray signatureFor(const QString &listPath);
    // Sleeps ms, or less when the front stops.
    void pause(int ms);

    DeviceState &state;
    StreamService &stream;
    QString storageDir;
    // The listening socket made ready for a burst of connections (hundreds of devices asked
    // at once): a backlog wider than the library's 5, whose overflow the client would retry
    // only a second later; and a connection taken once its request has come.
    struct Server : httplib::Server {
        void prepareForBursts();
        int listeningSocket() const { return int(svr_sock_); }
        void closeListening();
        void answer(httplib::Stream &stream);
    };
    Server server;
    std::unique_ptr<httplib::TaskQueue> workers; // this front's share of the shared workers
    std::mutex mutex;
    QJsonArray requests;
    QMap<QString, QList<CannedReply>> canned;
    int uploads = 0;
    QByteArray signingKey;                 // PEM; lists are signed when set
    QMap<QString, QByteArray> servedLists; // last body served per /getvs/ path
    std::atomic<bool> stopping{false};
    std::mutex stopMutex;
    std::condition_variable stopped;
    std::atomic<int> readPauseMs{0}; // pause after each piece of a file part read
    std::atomic<int> replyDelayMs{0};
};
