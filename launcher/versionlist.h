#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One file of the update service's current version.
struct VersionEntry {
    QString url;
    QString path;
    QString filename;
    QString sha256; // hex, when the list gives it
    QString md5;    // hex, when the list gives it
};

struct VersionList {
    bool valid = false; // the reply was a JSON document
    int vs = 0;
    QList<VersionEntry> entries;
};

VersionList parseVersionList(const QByteArray &data);

// A name the launcher may write: a plain file name inside the working directory.
bool isPlainFileName(const QString &name);

// True when the entry names no checksum, or when the bytes match every checksum it names.
bool checksumMatches(const VersionEntry &entry, const QByteArray &bytes);

// An empty download replaces only a missing or empty file, or one the entry's checksum
// says is to become empty.
bool emptyMayReplace(const VersionEntry &entry, const QByteArray &bytes, const QString &path);
