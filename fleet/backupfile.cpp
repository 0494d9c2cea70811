/*
 * Writes a backup, reads one back with its checks, and moves an older one out of the way.
 * saveBackup() replaces what stands under its name, so a caller that wants to keep the earlier
 * backup must call keepOlderBackup() first.
 */
#include "fleet/backupfile.h"

#include "fleet/backupdoc.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

bool saveBackup(const QString &path, const QJsonObject &doc, QString *error)
{
    // The file is written beside its name and then renamed over it: over a device or a pipe
    // (say /dev/full) that would put a plain file where the device was.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        *error = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    // The older content stays in place until commit() succeeds, so a failed write does not cost
    // the previous backup.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(doc).toJson()) >= 0 && f.commit())
        return true;
    *error = f.errorString();
    return false;
}

QString loadBackup(const QString &path, QJsonObject *doc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
    QJsonParseError pe{};
    const QJsonDocument json = QJsonDocument::fromJson(f.readAll(), &pe);
    // Valid JSON whose top level is a list is refused here too.
    if (pe.error != QJsonParseError::NoError || !json.isObject())
        return QStringLiteral("%1 is not JSON: %2").arg(path, pe.errorString());
    *doc = json.object();
    // *doc is already filled even if the check fails, so callers must go by the returned text.
    const QString problem = backupProblem(*doc);
    return problem.isEmpty() ? QString() : path + ": " + problem;
}

bool keepOlderBackup(const QString &path, QString *keptAs, QString *error)
{
    // True with an empty *keptAs means that there was nothing to keep.
    keptAs->clear();
    const QFileInfo older(path);
    if (!older.exists())
        return true;
    const QString stem = older.absolutePath() + '/' + older.completeBaseName() + ' ' +
                         older.lastModified().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    QString target = stem + ".json";
    // If "x <time>.json" is taken, "x <time> (2).json" is tried next, then (3).
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QStringLiteral(" (%1).json").arg(n);
    QFile file(path);
    if (!file.rename(target)) {
        *error =
            QStringLiteral("cannot keep the older backup %1: %2").arg(path, file.errorString());
        return false;
    }
    *keptAs = target;
    return true;
}

QString backupFileName(const FleetHost &host)
{
    QString name = host.display();
    // Colons become underscores for the file name: "host:8080" gives "host_8080.json".
    name.remove('[').remove(']').replace(':', '_');
    return name + ".json";
}
