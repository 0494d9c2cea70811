#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QHostAddress;

// One device of a fleet command: an IPv4 address, an IPv6 address (written in brackets) or a
// name, with the device API's port 12080 unless "HOST:PORT" gives another.
struct FleetHost {
    QString host; // as connected to: "10.0.0.5", "fe80::1", "bell-3.school.lan" (lower case)
    int port = 12080;
    bool ipv6 = false;
    QString entered; // as the user wrote it: "10.0.0.5", "Bell-3:8080"

    // "10.0.0.5:12080", "[fe80::1]:12080": how results and messages name the device.
    QString display() const;
    // The window's base_url for this device: "http://" + address + ":" + port + "/".
    QString baseUrl() const;
    // A name, not an address: two names may be one device (see HostResolver).
    bool isName() const;
    // Same host as written (addresses in one spelling, names in lower case) and same port.
    bool operator==(const FleetHost &o) const { return host == o.host && port == o.port; }
};

// Each device once, as first written: the rest of a list in its order.
QList<FleetHost> distinctHosts(const QList<FleetHost> &hosts);

// Reads one host; on failure returns false and says why in *error. Numbers are decimal only:
// a part with a leading zero (192.168.001.010) or in hexadecimal (0x7f.0.0.1, 0x7f000001),
// which other programs read as octal or hexadecimal, is refused.
bool parseHost(const QString &text, FleetHost *out, QString *error);

// The one form of a device's address and port, to tell one device written two ways:
// "10.0.0.5:12080", "[fe80::1]:12080"; an IPv4 address inside IPv6 (::ffff:10.0.0.5) as IPv4.
QString canonicalAddress(const QHostAddress &address, int port);

// A hosts file (fleet.txt) as read: one host a line, "#" starts a comment. A line that is not
// a host is a bad line, reported with its number; the good hosts are used all the same. Every
// line is kept as written (comments, blank lines, bad lines, order, line ends), so a change
// rewrites only the lines it adds or removes. Every reader of a hosts file goes through here.
class HostsFile
{
public:
    struct BadLine {
        int number; // from 1
        QString text;
        QString why;
        QString message() const; // "line 3: 10.0.0.256: not an IPv4 address, …"
    };

    static HostsFile parse(const QByteArray &bytes);
    // A missing file reads as an empty one; false with why when the file cannot be read.
    static bool read(const QString &path, HostsFile *out, QString *error);

    // The good hosts in the order of their lines, as often as listed.
    QList<FleetHost> hosts() const;
    QList<BadLine> badLines() const;
    // One message per bad line, each on a line of its own; empty when there is none.
    QString badLinesText() const;
    bool contains(const FleetHost &host) const;

    // A line for the host as entered, after the others.
    void append(const FleetHost &host);
    // Drops the lines of those hosts (with their comments); returns how many.
    int remove(const QList<FleetHost> &which);
    QByteArray toBytes() const;
    // Whole or not at all; false with the file's error.
    bool write(const QString &path, QString *error) const;

private:
    struct Line {
        QByteArray raw; // as in the file, without its "\n"
        bool hasHost = false;
        FleetHost host;
        QString why; // a bad line's error
    };
    QList<Line> lines;
    bool crlf = false;        // lines end in "\r\n": new lines do too
    bool finalNewline = true; // the last line ends in a newline
};

// The base URL the window builds ("http://" + address + ":12080/") back to a host; false for
// anything else (no device configured, another scheme).
bool hostFromBaseUrl(const QString &baseUrl, FleetHost *out);
