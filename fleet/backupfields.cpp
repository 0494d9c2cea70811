/*
 * Evens out values that a device may send as numbers or as text, and maps setting names to
 * configuration keys.
 */
#include "fleet/backupfields.h"

// Gives 0 for a missing value or text that is not a whole number.
int BackupFields::intOf(const QJsonValue &v)
{
    return v.isString() ? v.toString().toInt() : v.toInt();
}

QString BackupFields::textOf(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(v.toInt());
    return v.toString();
}

QString BackupFields::configKey(const QString &settingKey)
{
    if (settingKey == QLatin1String("fuwuip"))
        return QStringLiteral("IP");
    if (settingKey == QLatin1String("fuwuport"))
        return QStringLiteral("PORT");
    return settingKey;
}
