#include "broadcast/casttargets.h"

#include "deviceapi/logging.h"
#include "fleet/hosts.h"

#include <QFile>
#include <QSettings>

namespace
{

const QString CheckedKey = QStringLiteral("Broadcast/checked");
const QString UncheckedKey = QStringLiteral("Broadcast/unchecked");

} // namespace

CastTargets::CastTargets(const QString &fleet, const QString &settings)
    : fleetFile(fleet), settingsFile(settings)
{
}

QList<CastTarget> CastTargets::read(const QString &currentHost) const
{
    QStringList hosts;
    if (!currentHost.isEmpty() && currentHost != QLatin1String("NONE"))
        hosts << currentHost;
    QList<FleetHost> fleet;
    QString error;
    if (QFile::exists(fleetFile) && !loadHostsFile(fleetFile, &fleet, &error)) {
        if (error != lastError)
            qCWarning(lcBroadcast).noquote() << "broadcast devices:" << error;
    }
    lastError = error;
    for (const FleetHost &h : qAsConst(fleet))
        if (!hosts.contains(h.host))
            hosts << h.host;

    const QSettings s(settingsFile, QSettings::IniFormat);
    const QStringList checked = s.value(CheckedKey).toStringList();
    const QStringList unchecked = s.value(UncheckedKey).toStringList();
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
    QSettings s(settingsFile, QSettings::IniFormat);
    QStringList checked = s.value(CheckedKey).toStringList();
    QStringList unchecked = s.value(UncheckedKey).toStringList();
    checked.removeAll(host);
    unchecked.removeAll(host);
    (isChecked ? checked : unchecked) << host;
    s.setValue(CheckedKey, checked);
    s.setValue(UncheckedKey, unchecked);
}
