/*
 * Keeps backup documents on disk as JSON and derives a device's file name from its host. What is
 * read back passes backupProblem before it counts as loaded.
 */
#include "fleet/backupfile.h"

#include "fleet/backupdoc.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

bool saveBackup(const QString &path, const QJsonObject &doc, QString *error)
{
    // QSaveFile writes a temporary file that commit() renames, so a failure leaves an earlier
    // backup at path intact.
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
    if (pe.error != QJsonParseError::NoError || !json.isObject())
        return QStringLiteral("%1 is not JSON: %2").arg(path, pe.errorString());
    *doc = json.object();
    // *doc is already set when a problem is found, so the returned text decides.
    const QString problem = backupProblem(*doc);
    return problem.isEmpty() ? QString() : path + ": " + problem;
}

QString backupFileName(const FleetHost &host)
{
    QString name = host.display();
    // "[::1]:8080" becomes "__1_8080".
    name.remove('[').remove(']').replace(':', '_');
    return name + ".json";
}
