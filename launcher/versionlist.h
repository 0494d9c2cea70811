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
// Names equal under this key may be one file: file systems that ignore case, and those that
// store one Unicode form of a name.
QString sameFileKey(const QString &name);

// What a download's checks need of its bytes, gathered as they arrive.
struct Digests {
    QByteArray sha256; // hex
    QByteArray md5;    // hex
    qint64 size = 0;
};
Digests digestsOf(const QByteArray &bytes);

// True when the entry names no checksum, or when the bytes match every checksum it names.
bool checksumMatches(const VersionEntry &entry, const Digests &bytes);

// An empty download replaces only a missing or empty file, or one the entry's checksum
// says is to become empty.
bool emptyMayReplace(const VersionEntry &entry, const Digests &bytes, const QString &path);

// Why a list read with a key is refused as a whole (empty: it is taken): an entry without a
// well-formed sha256 would be installed as served, and an older version than the installed
// one is a replay.
QString signedListRefusal(const VersionList &list, int installedVs);
