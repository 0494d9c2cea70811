#include "broadcast/casttargets.h"

#include "broadcast/castdevices.h"
#include "broadcast/lumora_fucking.h"
#include "deviceapi/logging.h"
#include "fleet/hosts.h"

#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace
{

// Two lists are kept because a host in neither takes its default: checked for the window's device,
// unchecked for the rest.
const QString CheckedKey = QStringLiteral("Broadcast/checked");
const QString UncheckedKey = QStringLiteral("Broadcast/unchecked");

} // namespace

CastTargets::CastTargets(const QString &fleet, const QString &settings)
    : fleetFile(fleet), settingsFile(settings)
{
}

CastTargets::Stamp CastTargets::stampOf(const QString &file)
{
    const QFileInfo info(file);
    // A missing file gets size -1, which no existing file has, so its appearing or vanishing
    // counts as a change.
    return info.exists() ? Stamp{info.lastModified(), info.size()} : Stamp();
}

QList<CastTarget> CastTargets::read(const QString &currentHost) const
{
    // Stamped before reading, so a file changed during the read no longer matches at the next call
    // and is read again.
    const Stamp fleet = stampOf(fleetFile);
    const Stamp settings = stampOf(settingsFile);
    if (!haveLast || currentHost != lastHost || !(fleet == fleetStamp) ||
        !(settings == settingsStamp)) {
        last = readFiles(currentHost);
        lastHost = currentHost;
        fleetStamp = fleet;
        settingsStamp = settings;
        haveLast = true;
    }
    return last;
}

QList<CastTarget> CastTargets::readFiles(const QString &currentHost) const
{
    // One entry a device written as an address, whichever way it is written; names are told
    // apart only when a broadcast starts (CastDevices), never by a lookup here.
    QStringList hosts;
    QSet<QString> listed;
    if (!currentHost.isEmpty() && currentHost != QLatin1String("NONE")) {
        hosts << currentHost;
        listed.insert(hostKey(currentHost, lumora_fucking::STREAM_PORT));
    }
    // The good lines of a list with bad ones are used all the same; the bad ones are noted.
    HostsFile fleetList;
    QString error;
    if (HostsFile::read(fleetFile, &fleetList, &error))
        error = fleetList.badLinesText();
    if (error != lastError && !error.isEmpty())
        qCWarning(lcBroadcast).noquote() << "broadcast devices:" << fleetFile << error;
    lastError = error;
    const QList<FleetHost> fleet = fleetList.hosts();
    for (const FleetHost &h : qAsConst(fleet)) {
        const QString key = hostKey(h.host, lumora_fucking::STREAM_PORT);
        if (!listed.contains(key)) {
            hosts << h.host;
            listed.insert(key);
        }
    }

    const QSettings s(settingsFile, QSettings::IniFormat);
    const QStringList checkedList = s.value(CheckedKey).toStringList();
    const QStringList uncheckedList = s.value(UncheckedKey).toStringList();
    const QSet<QString> checked(checkedList.begin(), checkedList.end());
    const QSet<QString> unchecked(uncheckedList.begin(), uncheckedList.end());
    QList<CastTarget> targets;
    for (const QString &host : qAsConst(hosts)) {
        CastTarget t;
        t.host = host;
        t.current = host == currentHost;
        t.checked = checked.contains(host) || (t.current && !unchecked.contains(host));
        targets << t;
    }
    return targets;
}

void CastTargets::choose(const QString &host, bool isChecked)
{
    haveLast = false; // written now: read again, whatever the file's time says
    QSettings s(settingsFile, QSettings::IniFormat);
    QStringList checked = s.value(CheckedKey).toStringList();
    QStringList unchecked = s.value(UncheckedKey).toStringList();
    // Removed from both lists first, so that a host ends up in exactly one of them, and once.
    checked.removeAll(host);
    unchecked.removeAll(host);
    (isChecked ? checked : unchecked) << host;
    s.setValue(CheckedKey, checked);
    s.setValue(UncheckedKey, unchecked);
}
