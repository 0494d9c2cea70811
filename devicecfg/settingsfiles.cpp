#include "devicecfg/settingsfiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#ifndef LV_UPDATE_SERVER
// Used when the build defines no LV_UPDATE_SERVER of its own.
#define LV_UPDATE_SERVER "http://127.0.0.1:12080"
#endif

namespace
{

const QString devicePort = QStringLiteral(":12080/");
QString updateBase = QStringLiteral(LV_UPDATE_SERVER);

QString readText(const QString &file, const QString &key, const QString &absent)
{
    QSettings s(file, QSettings::IniFormat);
    const QVariant v = s.value(QStringLiteral("Settings/") + key, absent);
    // A value with commas comes back as a list; keep the text as it was written.
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool writeText(const QString &file, const QString &key, const QString &value)
{
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("Settings/") + key, value);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool unset(const QString &address)
{
    return address.isEmpty() || address == QLatin1String("NONE") ||
           address == QLatin1String("NONE_");
}

// An IPv6 literal needs brackets so that its colons are not taken for the port separator: ::1
// becomes [::1], while a host name passes unchanged.
QString urlHost(const QString &address)
{
    if (unset(address))
        return QStringLiteral("NONE");
    return address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']')
                                              : address;
}

} // namespace

StoredAddresses readStoredAddresses()
{
    return {readText("ip_sv.ini", "IPV4", "NONE"), readText("ip_sv.ini", "IPV6", "NONE_"),
            readText("ip_sv.ini", "IPDDNSGO", "NONE_")};
}

bool addressesIncomplete(const StoredAddresses &a)
{
    return a.ip4 == QLatin1String("NONE") || a.ip6 == QLatin1String("NONE") ||
           a.global == QLatin1String("NONE");
}

bool storeAddress(const QString &key, const QString &value)
{
    return writeText("ip_sv.ini", key, value);
}

QString readRoute()
{
    return readText("ip_sw.ini", "sw", "IPV4");
}

bool storeRoute(const QString &route)
{
    return writeText("ip_sw.ini", "sw", route);
}

bool isDottedIpv4(const QString &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "((25[0-5]|2[0-4]\\d|[01]?\\d\\d?)\\.){3}(25[0-5]|2[0-4]\\d|[01]?\\d\\d?)")));
    return re.match(text).hasMatch();
}

QString baseUrlFor(const QString &route, const QString &ip4, const QString &ip6,
                   const QString &global)
{
    if (route == QLatin1String("IPV6"))
        return QStringLiteral("http://") + urlHost(ip6) + devicePort;
    if (route == QLatin1String("V6Global"))
        return QStringLiteral("http://") + urlHost(global) + devicePort;
    // A route other than the two above ends here, an empty one included.
    return QStringLiteral("http://") + ip4 + devicePort;
}

QString programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("LumoraVexa.exe");
#else
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
#endif
}

QString updateServer()
{
    return updateBase;
}

void setUpdateServer(const QString &base)
{
    // Give the base without a trailing slash, since the launcher path added to it begins with one;
    // writeLauncherSettings uses the base current at its call.
    updateBase = base;
}

void writeLauncherSettings()
{
    QSettings s(QStringLiteral("lm.ini"), QSettings::IniFormat);
    s.setValue(QStringLiteral("ALL/url"), updateBase + QStringLiteral("/getvs/rividavo.php"));
    s.setValue(QStringLiteral("ALL/vs"), QStringLiteral("6"));
    s.setValue(QStringLiteral("ALL/name"), programFileName());
    s.sync();
}
