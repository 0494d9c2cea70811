#pragma once

#include <httplib.h>

#include <string>

// The streams the server library reads a request from and writes its reply to, for requests
// whose first bytes the event front has already read off the socket.

// What both have: the peer's and our own address, and which stream the request being served
// on this thread came on.
class FdStream : public httplib::Stream
{
public:
    explicit FdStream(int fd);
    ~FdStream() override;
    // The stream of the request served on this thread; null outside one.
    static FdStream *current();
    // Takes a reply delay to keep itself (true), or leaves the waiting to the caller.
    virtual bool holdReply(int) { return false; }
    // Whether the sender went away before the request was read whole.
    virtual bool senderWentAway() const { return false; }
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return fd; }

protected:
    // Copies what is left of from after *pos into ptr; how much that was.
    static ssize_t take(const std::string &from, size_t *pos, char *ptr, size_t size);
    const int fd;

private:
    static thread_local FdStream *serving;
};

// A whole request already in memory; the reply is gathered for the front to send, and a
// reply delay kept for it (the front holds the reply back without a thread waiting).
class BufferedStream : public FdStream
{
public:
    BufferedStream(int fd, const std::string &request) : FdStream(fd), in(request) {}
    bool holdReply(int ms) override;
    bool is_readable() const override { return pos < in.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override { return take(in, &pos, ptr, size); }
    ssize_t write(const char *ptr, size_t size) override;
    std::string &reply() { return out; }
    int heldMs() const { return held; }

private:
    const std::string &in;
    size_t pos = 0;
    std::string out;
    int held = 0;
};

// A blocking socket, after the bytes already read from it: for requests that stream (large
// uploads, replies sent in pieces or cut short), served on a worker.
class SocketStream : public FdStream
{
public:
    SocketStream(int fd, std::string alreadyRead) : FdStream(fd), head(std::move(alreadyRead)) {}
    bool senderWentAway() const override { return broken; }
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;

private:
    std::string head;
    size_t pos = 0;
    bool broken = false;
};
