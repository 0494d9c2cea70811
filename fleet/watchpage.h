#pragma once

#include "fleet/watchsnapshot.h"

#include <QByteArray>

// The watch service's status page: the fleet view's table as HTML, offline rows and clocks
// off by more than 5 s marked, sorted by one column (links in the headings), refreshing
// itself. Needs nothing from elsewhere: no script at all, its style inline. Every text of a
// device is escaped.
struct PageOrder {
    int column = -1; // a FleetColumn; -1: the hosts file's order
    bool descending = false;
};
QByteArray fleetPage(const WatchSnapshot &s, const PageOrder &order);
QString htmlEscaped(const QString &text);
