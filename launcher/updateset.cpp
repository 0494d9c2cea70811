#include "launcher/updateset.h"

#include <QFileInfo>
#include <QSettings>

namespace
{

FileMoves &platformMoves()
{
    static FileMoves moves;
    return moves;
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

UpdateSet::UpdateSet(const QDir &folder, FileMoves *fileMoves)
    : dir(folder), moves(fileMoves ? fileMoves : &platformMoves())
{
}

UpdateSet::~UpdateSet() = default;

bool UpdateSet::isOwnName(const QString &name)
{
    const QString n = sameFileKey(name);
    return n.endsWith(QLatin1String(partSuffix)) || n.endsWith(QLatin1String(oldSuffix)) ||
           n == QLatin1String(journalName) || n == QLatin1String(recordName) ||
           n == QLatin1String(lockName);
}

QString UpdateSet::partPath(const QString &name) const
{
    return dir.filePath(name + QLatin1String(partSuffix));
}

HashingFile *UpdateSet::open(int index, const VersionEntry &entry, QString *reason)
{
    Part &part = parts[index];
    part.entry = entry;
    part.file = std::make_unique<HashingFile>(partPath(entry.filename));
    if (QFileInfo(dir.filePath(entry.filename)).isDir()) {
        *reason = QStringLiteral("a folder is in the way");
        return nullptr;
    }
    // A file of its own: whatever holds the name (a symlink, one that points nowhere too) is
    // removed, never written through.
    moves->remove(partPath(entry.filename));
    if (!part.file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *reason = part.file->errorString();
        return nullptr;
    }
    return part.file.get();
}

// A replacement runs as what it replaces did (the temporary is made with the default mode),
// and a new program is made runnable.
void UpdateSet::takeMode(HashingFile &file, const QString &name) const
{
#ifndef Q_OS_WIN
    const QString target = dir.filePath(name);
    if (QFileInfo(target).isFile()) {
        file.setPermissions(QFile::permissions(target));
    } else if (name == programName) {
        const QFileDevice::Permissions mode = file.permissions();
        QFileDevice::Permissions run = mode | QFileDevice::ExeOwner | QFileDevice::ExeUser;
        if (mode & QFileDevice::ReadGroup)
            run |= QFileDevice::ExeGroup;
        if (mode & QFileDevice::ReadOther)
            run |= QFileDevice::ExeOther;
        file.setPermissions(run);
    }
#else
    Q_UNUSED(file)
    Q_UNUSED(name)
#endif
}

bool UpdateSet::check(int index, QString *reason)
{
    Part &part = parts[index];
    HashingFile &file = *part.file;
    bool written = file.flush() && file.error() == QFileDevice::NoError;
    if (written) {
        takeMode(file, part.entry.filename);
        written = syncFile(file);
    }
    file.close();
    const Digests digests{file.sha256Hex(), file.md5Hex(), file.size()};
    part.size = digests.size;
    part.sha256 = digests.sha256;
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

bool UpdateSet::commit(int version, QString *reason)
{
    UpdateJournal journal;
    journal.vs = version;
    for (const auto &[index, part] : parts) {
        const QString target = dir.filePath(part.entry.filename);
        journal.files << JournalFile{part.entry.filename, part.size, part.sha256,
                                     QFileInfo(target).isFile()};
        // An old copy an earlier update could not remove (still in use) would stand in the
        // way, and giving this update up would put it back in place of the installed file.
        const QString stale = target + QLatin1String(oldSuffix);
        if (QFileInfo::exists(stale) && !moves->remove(stale)) {
            *reason = QStringLiteral("%1 cannot be removed").arg(QFileInfo(stale).fileName());
            discard();
            return false;
        }
    }
    // Every temporary is checked and on the disk; the journal is, before the first move:
    // from here on the update is finished, if need be by the next start.
    if (!journal.write(dir, reason)) {
        discard();
        return false;
    }
    if (!syncFolder(dir)) {
        *reason = QStringLiteral("cannot force %1 to the disk").arg(QLatin1String(journalName));
        moves->remove(dir.filePath(QLatin1String(journalName)));
        discard();
        return false;
    }
    parts.clear();
    bool hopeless = false;
    if (!journal.complete(dir, *moves, reason, &hopeless) ||
        !finish(dir, journal, *moves, reason)) {
        *reason += QStringLiteral("; the next start finishes it");
        return false;
    }
    return true;
}

void UpdateSet::discard()
{
    for (const auto &[index, part] : parts) {
        if (part.file)
            part.file->close();
        moves->remove(partPath(part.entry.filename));
    }
    parts.clear();
}

// Every file is in place and on the disk: the version is recorded, then the journal goes.
bool UpdateSet::finish(const QDir &dir, const UpdateJournal &journal, FileMoves &moves,
                       QString *reason)
{
    QString unwritten;
    if (!record(dir, journal.vs, &unwritten)) {
        *reason = QStringLiteral("cannot record version %1 (%2)").arg(journal.vs).arg(unwritten);
        return false;
    }
    if (!syncFolder(dir) || !moves.remove(dir.filePath(QLatin1String(journalName)))) {
        *reason = QStringLiteral("cannot remove %1").arg(QLatin1String(journalName));
        return false;
    }
    syncFolder(dir);
    return true;
}

// Written as QSettings reads it, but whole or not at all: QSettings can put a cut file in
// place on a full disk, and the record would lose the installed version.
bool UpdateSet::record(const QDir &dir, int version, QString *reason)
{
    if (version <= recordedVersion(dir))
        return true;
    return writeWhole(dir.filePath(QLatin1String(recordName)),
                      "[update]\ninstalled=" + QByteArray::number(version) + '\n', reason);
}

// A missing file or key reads as 0, the same as nothing installed yet.
int UpdateSet::recordedVersion(const QDir &dir)
{
    return QSettings(dir.filePath(QLatin1String(recordName)), QSettings::IniFormat)
        .value(QStringLiteral("update/installed"), 0)
        .toInt();
}

UpdateSet::Recovery UpdateSet::recover(const QDir &dir, FileMoves *fileMoves)
{
    FileMoves &moves = fileMoves ? *fileMoves : platformMoves();
    Recovery r;
    if (!QFileInfo::exists(dir.filePath(QLatin1String(journalName)))) {
        for (const QString &name : dir.entryList({QLatin1String("*") + QLatin1String(partSuffix),
                                                  QLatin1String("*") + QLatin1String(oldSuffix)},
                                                 QDir::Files | QDir::System | QDir::Hidden)) {
            if (!moves.remove(dir.filePath(name)))
                continue; // still in use: the next start tries again
            r.log << (name.endsWith(QLatin1String(partSuffix))
                          ? QStringLiteral("Removed %1, left by an update that did not finish.")
                          : QStringLiteral("Removed %1, the copy an update replaced."))
                         .arg(name);
        }
        return r;
    }
    UpdateJournal journal;
    QString reason;
    bool hopeless = true;
    const bool readable = UpdateJournal::read(dir, &journal, &reason);
    if (readable && journal.complete(dir, moves, &reason, &hopeless) &&
        finish(dir, journal, moves, &reason)) {
        r.log << QStringLiteral("Finished the update to version %1 that was under way.")
                     .arg(journal.vs);
        return r;
    }
    r.mayUpdate = false;
    if (!readable)
        reason = QStringLiteral("%1 cannot be read (%2)").arg(QLatin1String(journalName), reason);
    ++journal.failedStarts;
    QString unsaved;
    if (!hopeless && journal.failedStarts < UpdateJournal::maxFailedStarts &&
        journal.write(dir, &unsaved)) {
        r.log << QStringLiteral("The update to version %1 under way is not finished: %2. No new "
                                "update until it is (start %3 of %4).")
                     .arg(journal.vs)
                     .arg(reason)
                     .arg(journal.failedStarts)
                     .arg(UpdateJournal::maxFailedStarts);
        return r;
    }
    if (!unsaved.isEmpty())
        reason += QStringLiteral("; ") + unsaved;
    r.log << QStringLiteral("Gave up the update to version %1: %2. The installed files are "
                            "kept; the version is not recorded.")
                 .arg(journal.vs)
                 .arg(reason);
    for (const QString &problem : journal.giveUp(dir, moves))
        r.log << QStringLiteral("While giving it up: %1.").arg(problem);
    return r;
}
