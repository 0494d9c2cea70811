#pragma once

#include <QString>

// What a click on an entry of the navigation list does.
struct NavigationTarget {
    enum Request { None, DeviceConfig, PlanList, FileList };
    bool matched = false;
    Request request = None; // issued before the page switches
    int page = -1;
};

// The first entry whose prefix starts the item text wins.
NavigationTarget navigationTarget(const QString &itemText);
