/*
 * Reads the version and the first entry of an update list, leaving missing parts at their
 * defaults, so callers test hasEntry and then hasChecksum.
 */
#include "devicecfg/firmwarelist.h"

#include <QJsonArray>
#include <QStringList>

FirmwareOffer readFirmwareList(const QJsonObject &list)
{
    FirmwareOffer offer;
    offer.version = list.value("vs").toInt();
    const QJsonArray entries = list.value("updateary").toArray();
    offer.hasEntry = !entries.isEmpty();
    if (!offer.hasEntry)
        return offer;
    // "a|b" gives two parts; "a" gives one, and url and checksum stay empty.
    const QStringList parts = entries[0].toObject().value("url").toString().split('|');
    offer.hasChecksum = parts.size() >= 2;
    if (offer.hasChecksum) {
        offer.url = parts[0];
        offer.checksum = parts[1];
    }
    return offer;
}
