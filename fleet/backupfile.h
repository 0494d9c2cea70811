#pragma once

#include "fleet/hosts.h"

#include <QJsonObject>
#include <QString>

// Backup documents on disk, as lumoractl and the window keep them.

// Writes a backup document whole or not at all; false with the file's error otherwise.
bool saveBackup(const QString &path, const QJsonObject &doc, QString *error);
// Reads and checks a backup file. Empty when *doc holds a backup this program can restore;
// otherwise why not, naming the file: "cannot read …", "… is not JSON: …", "…: <problem>".
QString loadBackup(const QString &path, QJsonObject *doc);
// Moves an older backup at path out of the way of a new one: beside it, named by when it was
// written ("127.0.0.1_8080 2024-03-04 080000.json"). Returns where it went, or an empty text
// when there was none; false with why when it could not be moved.
bool keepOlderBackup(const QString &path, QString *keptAs, QString *error);
// The file one device's backup gets in a folder of backups: "127.0.0.1_8080.json".
QString backupFileName(const FleetHost &host);
