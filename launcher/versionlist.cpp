#include "launcher/versionlist.h"

#include "deviceapi/qhttp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

VersionList parseVersionList(const QByteArray &data)
{
    VersionList list;
    const QJsonObject envelope = QHTTP::parseReply(data);
    list.valid = envelope.value("res").toBool();
    const QJsonObject o = envelope.value("obj").toObject();
    list.vs = o.value("vs").toInt();
    for (const QJsonValue &v : o.value("updateary").toArray()) {
        const QJsonObject e = v.toObject();
        list.entries.append({e.value("url").toString(), e.value("path").toString(),
                             e.value("filename").toString(), e.value("sha256").toString(),
                             e.value("md5").toString()});
    }
    return list;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':')) && !QDir::isAbsolutePath(name);
}

bool checksumMatches(const VersionEntry &entry, const QByteArray &bytes)
{
    auto same = [&bytes](const QString &expected, QCryptographicHash::Algorithm a) {
        return expected.isEmpty() || QCryptographicHash::hash(bytes, a).toHex() ==
                                         expected.trimmed().toLower().toLatin1();
    };
    return same(entry.sha256, QCryptographicHash::Sha256) &&
           same(entry.md5, QCryptographicHash::Md5);
}

bool emptyMayReplace(const VersionEntry &entry, const QByteArray &bytes, const QString &path)
{
    if (!bytes.isEmpty() || QFileInfo(path).size() == 0)
        return true;
    return (!entry.sha256.isEmpty() || !entry.md5.isEmpty()) && checksumMatches(entry, bytes);
}
