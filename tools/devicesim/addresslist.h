#pragma once

#include <QString>
#include <QStringList>

// The loopback addresses a simulator serves, from "--addresses": items separated by commas,
// each an IPv4 address or an inclusive range "FIRST-LAST", all within 127.0.0.0/8. Gives
// the addresses in the order written, or false with *error set (nothing outside loopback,
// no address twice, no range running backwards, at most maxSimulatedAddresses in all).
constexpr int maxSimulatedAddresses = 4096;
bool parseAddressList(const QString &text, QStringList *addresses, QString *error);
