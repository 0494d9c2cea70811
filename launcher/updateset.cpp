/*
 * Installs a batch of downloads so that an interruption leaves either the old files or a move that
 * can be finished. Each index goes through open(), writing by the caller and check(); then
 * commit() moves the whole batch, or discard() drops it. The digests build up inside HashingFile
 * during the writes, so check() reads nothing back. The journal on disk is the shared state
 * between runs: recover() must look at it before a new batch begins, because it decides whether
 * temporaries are kept or deleted.
 */
#include "launcher/updateset.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace
{

// Moves from over to in one step, replacing what was there.
bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Without the replace flag the move would fail whenever an old copy exists. Write-through
    // makes the call wait until the move has reached the disk, which matters because the journal
    // is removed soon after.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

// Hashes just the bytes QFile accepted. After a short write of 300 out of 500 bytes, the digests
// cover those 300, and the caller passes the rest again.
qint64 HashingFile::writeData(const char *data, qint64 size)
{
    const qint64 written = QFile::writeData(data, size);
    if (written > 0) {
        sha256.addData(data, int(written));
        md5.addData(data, int(written));
    }
    return written;
}

UpdateSet::UpdateSet(const QDir &folder) : dir(folder) {}

UpdateSet::~UpdateSet() = default;

QString UpdateSet::partPath(const QString &name) const
{
    return dir.filePath(name + QLatin1String(partSuffix));
}

// The entry is stored before anything can fail, so discard() knows the temporary's name even after
// a failed open. The returned pointer stays owned by parts and dies with commit() or discard().
HashingFile *UpdateSet::open(int index, const VersionEntry &entry, QString *reason)
{
    Part &part = parts[index];
    part.entry = entry;
    part.file = std::make_unique<HashingFile>(partPath(entry.filename));
    // A file cannot be moved over a folder, so this is refused before the download rather than in
    // the middle of the moves.
    if (QFileInfo(dir.filePath(entry.filename)).isDir()) {
        *reason = QStringLiteral("a folder is in the way");
        return nullptr;
    }
    if (!part.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *reason = part.file->errorString();
        return nullptr;
    }
    return part.file.get();
}

// Must follow a successful open() for the same index, since the file pointer is used unchecked.
// The order of tests gives the reason reported: a write failure comes before an empty download,
// and that before a wrong checksum.
bool UpdateSet::check(int index, QString *reason)
{
    Part &part = parts[index];
    HashingFile &file = *part.file;
    // Flushing pushes out buffered bytes, so a full disk shows up here and not after the file was
    // accepted.
    const bool written = file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    const Digests digests{file.sha256Hex(), file.md5Hex(), file.size()};
    if (!written)
        *reason = QStringLiteral("cannot write it: %1").arg(file.errorString());
    else if (!emptyMayReplace(part.entry, digests, dir.filePath(part.entry.filename)))
        *reason = QStringLiteral("the download is empty");
    else if (!checksumMatches(part.entry, digests))
        *reason = QStringLiteral("checksum mismatch");
    else
        return true;
    return false;
}

// Writing the journal is the turning point. A failure before it discards the batch and leaves the
// old files; a failure after it keeps the temporaries for recover().
bool UpdateSet::commit(int version, QString *reason)
{
    QStringList names;
    for (const auto &[index, part] : parts)
        names << part.entry.filename;
    // Every temporary has been checked and closed: from here on the update is finished, if
    // need be by the next start.
    QSaveFile journal(dir.filePath(QLatin1String(journalName)));
    // Final names alone are stored; moveAll() derives each temporary's name by adding partSuffix.
    const QByteArray text =
        QJsonDocument(QJsonObject{{"vs", version}, {"files", QJsonArray::fromStringList(names)}})
            .toJson();
    // QSaveFile puts the journal under its real name only in commit(), so a start never finds a
    // half-written one.
    if (!journal.open(QIODevice::WriteOnly) || journal.write(text) != text.size() ||
        !journal.commit()) {
        *reason = QStringLiteral("cannot write %1: %2")
                      .arg(QLatin1String(journalName), journal.errorString());
        discard();
        return false;
    }
    // The temporaries now belong to the journal. With parts empty, a later discard() cannot delete
    // files that the next start still needs.
    parts.clear();
    if (!moveAll(dir, names, reason))
        return false; // the journal stays: the next start tries again
    // The version is recorded before the journal goes. If the program ends between the two,
    // recover() finds no temporaries left to move, records nothing new and removes the journal.
    record(dir, version);
    dir.remove(QLatin1String(journalName));
    return true;
}

// Files are closed before removal because Windows does not delete a file that is still open this
// way.
void UpdateSet::discard()
{
    for (const auto &[index, part] : parts) {
        if (part.file)
            part.file->close();
        QFile::remove(partPath(part.entry.filename));
    }
    parts.clear();
}

// Can be repeated: a missing temporary counts as already moved. If a.dll was moved and b.dll was
// not, the next run skips the first and moves the second. One failure does not stop the others,
// and reason names all that failed.
bool UpdateSet::moveAll(const QDir &dir, const QStringList &names, QString *reason)
{
    QStringList failed;
    for (const QString &name : names) {
        const QString part = dir.filePath(name + QLatin1String(partSuffix));
        if (QFileInfo::exists(part) && !replaceFile(part, dir.filePath(name)))
            failed << name;
    }
    if (!failed.isEmpty())
        *reason = QStringLiteral("cannot put in place: %1").arg(failed.join(QStringLiteral(", ")));
    return failed.isEmpty();
}

// The record only rises: with 7 recorded, 5 and 7 both leave it as it is.
void UpdateSet::record(const QDir &dir, int version)
{
    if (version <= recordedVersion(dir))
        return;
    QSettings settings(dir.filePath(QLatin1String(recordName)), QSettings::IniFormat);
    settings.setValue(QStringLiteral("update/installed"), version);
}

// A missing file or key reads as 0, the same as nothing installed yet.
int UpdateSet::recordedVersion(const QDir &dir)
{
    return QSettings(dir.filePath(QLatin1String(recordName)), QSettings::IniFormat)
        .value(QStringLiteral("update/installed"), 0)
        .toInt();
}

QStringList UpdateSet::recover(QDir dir)
{
    QStringList done;
    QFile journal(dir.filePath(QLatin1String(journalName)));
    if (journal.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(journal.readAll()).object();
        journal.close();
        QStringList names;
        // The names come from disk, so they are checked again; a damaged journal cannot direct a
        // move outside dir.
        for (const QJsonValue &v : o.value(QStringLiteral("files")).toArray())
            if (isPlainFileName(v.toString()))
                names << v.toString();
        QString reason;
        if (moveAll(dir, names, &reason)) {
            record(dir, o.value(QStringLiteral("vs")).toInt());
            journal.remove();
            done << QStringLiteral("Finished the update to version %1 that was under way.")
                        .arg(o.value(QStringLiteral("vs")).toInt());
        } else {
            done << QStringLiteral("The update under way is not finished: %1.").arg(reason);
        }
        // Returns before the cleanup below, which would delete temporaries that a retry of the
        // moves still needs.
        return done;
    }
    const QStringList leftovers =
        dir.entryList({QLatin1String("*") + QLatin1String(partSuffix)}, QDir::Files);
    for (const QString &name : leftovers) {
        dir.remove(name);
        done << QStringLiteral("Removed %1, left by an update that did not finish.").arg(name);
    }
    return done;
}
