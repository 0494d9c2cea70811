#pragma once

#include <QString>

// The small INI files in the working directory: the device addresses (ip_sv.ini), the
// access route (ip_sw.ini) and the launcher's settings (lm.ini).

struct StoredAddresses {
    QString ip4;    // "NONE" when absent
    QString ip6;    // "NONE_" when absent
    QString global; // "NONE_" when absent
};

StoredAddresses readStoredAddresses();
// Only an explicitly stored "NONE" counts as unset for the IPv6 and Global addresses.
bool addressesIncomplete(const StoredAddresses &a);
// False when the file could not be written (a read-only folder): the value is not kept.
bool storeAddress(const QString &key, const QString &value);

QString readRoute(); // "IPV4" when absent
bool storeRoute(const QString &route);

// A whole dotted IPv4 address with components 0..255.
bool isDottedIpv4(const QString &text);
// The prefix of every device request for the given route; the address of a route that has
// none reads as the text NONE.
QString baseUrlFor(const QString &route, const QString &ip4, const QString &ip6,
                   const QString &global);

// The update service (firmware and launcher version lists): a deployment setting built in;
// tests point it elsewhere.
QString updateServer();
void setUpdateServer(const QString &base);

// Rewritten at every start: where the launcher finds its version list, this build's
// version and the program it starts.
void writeLauncherSettings();
QString programFileName();
