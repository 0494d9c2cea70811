#pragma once

#include <QJsonObject>
#include <QString>

// The update service's firmware list as the update check reads it: the offered version and
// the first entry's "url", which carries the image address and its checksum as "address|sum".
struct FirmwareOffer {
    int version = 0;
    bool hasEntry = false;    // the list names at least one entry
    bool hasChecksum = false; // the first entry's url has a "|"
    QString url;              // image address
    QString checksum;
};

FirmwareOffer readFirmwareList(const QJsonObject &list);
