#include "launcher/versionlist.h"

#include "deviceapi/qhttp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

// Missing or mistyped members become empty strings, 0 or false instead of an error, so the checks
// on the result have to catch them.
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

namespace
{

// Windows opens a device, not a file, for these names, whatever the extension.
bool isDeviceName(const QString &name)
{
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])"
                                                          "(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

} // namespace

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || QDir::isAbsolutePath(name))
        return false;
    // Windows drops a trailing dot or space, so "core.dll." is core.dll there.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')) || isDeviceName(name))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString sameFileKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

Digests digestsOf(const QByteArray &bytes)
{
    return {QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
            QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(), bytes.size()};
}

bool checksumMatches(const VersionEntry &entry, const Digests &bytes)
{
    auto same = [](const QString &expected, const QByteArray &actual) {
        // toHex() writes lower case, so the expected text is trimmed and lowered before comparing.
        return expected.isEmpty() || actual == expected.trimmed().toLower().toLatin1();
    };
    return same(entry.sha256, bytes.sha256) && same(entry.md5, bytes.md5);
}

bool emptyMayReplace(const VersionEntry &entry, const Digests &bytes, const QString &path)
{
    // QFileInfo reports size 0 for a missing file as well, so one test covers both missing and
    // empty.
    if (bytes.size > 0 || QFileInfo(path).size() == 0)
        return true;
    // The entry must name a checksum here, because checksumMatches() also returns true when there
    // is none.
    return (!entry.sha256.isEmpty() || !entry.md5.isEmpty()) && checksumMatches(entry, bytes);
}

// An equal version is accepted, so a reinstall stays possible: with 7 installed, 7 passes and 6 is
// refused.
QString signedListRefusal(const VersionList &list, int installedVs)
{
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    for (const VersionEntry &e : list.entries)
        if (!sha256Hex.match(e.sha256.trimmed()).hasMatch())
            return QStringLiteral("the entry for \"%1\" has no sha256").arg(e.filename);
    if (list.vs < installedVs)
        return QStringLiteral("version %1 is older than the installed version %2")
            .arg(list.vs)
            .arg(installedVs);
    return QString();
}
