#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One device of a fleet command: an IPv4 address, an IPv6 address (written in brackets) or a
// name, with the device API's port 12080 unless "HOST:PORT" gives another.
struct FleetHost {
    QString host; // as connected to: "10.0.0.5", "fe80::1", "bell-3.school.lan"
    int port = 12080;
    bool ipv6 = false;
    QString entered; // as the user wrote it: "10.0.0.5", "bell-3:8080"

    // "10.0.0.5:12080", "[fe80::1]:12080": how results and messages name the device.
    QString display() const;
    // The window's base_url for this device: "http://" + address + ":" + port + "/".
    QString baseUrl() const;
    bool operator==(const FleetHost &o) const { return host == o.host && port == o.port; }
};

// Reads one host; on failure returns false and says why in *error.
bool parseHost(const QString &text, FleetHost *out, QString *error);

// A hosts file: one host a line, "#" starts a comment, blank lines are skipped. A line that is
// not a host makes the whole file fail, naming the line.
bool parseHostsFile(const QString &text, QList<FleetHost> *out, QString *error);
// The same from a file, appended to *out; the error names the file.
bool loadHostsFile(const QString &path, QList<FleetHost> *out, QString *error);
// Writes hosts as entered, one a line, whole or not at all; false with the file's error.
bool saveHostsFile(const QString &path, const QList<FleetHost> &hosts, QString *error);

// The base URL the window builds ("http://" + address + ":12080/") back to a host; false for
// anything else (no device configured, another scheme).
bool hostFromBaseUrl(const QString &baseUrl, FleetHost *out);
