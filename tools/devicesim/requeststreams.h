#pragma once

#include <httplib.h>

#include <string>

// The streams the server library reads a request from and writes its reply to, for requests
// whose first bytes the event front has already read off the socket.

// Descriptor-bound parts: the peer's and our own address.
class FdStream : public httplib::Stream
{
public:
    explicit FdStream(int fd) : fd(fd) {}
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return fd; }

protected:
    const int fd;
};

// A whole request already in memory; the reply is gathered for the front to send (later,
// when the device answers late).
class BufferedStream : public FdStream
{
public:
    BufferedStream(int fd, const std::string &request) : FdStream(fd), in(request) {}
    bool is_readable() const override { return pos < in.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    std::string &reply() { return out; }

private:
    const std::string &in;
    size_t pos = 0;
    std::string out;
};

// A blocking socket, after the bytes already read from it: for requests that stream (large
// uploads, replies sent in pieces or cut short), served on a worker.
class SocketStream : public FdStream
{
public:
    SocketStream(int fd, std::string alreadyRead);
    ~SocketStream() override;
    // Whether the request served on this thread lost its sender before it was read whole.
    static bool senderWentAway();
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;

private:
    std::string head;
    size_t pos = 0;
    bool broken = false;
    static thread_local SocketStream *serving;
};
