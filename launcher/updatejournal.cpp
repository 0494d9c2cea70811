#include "launcher/updatejournal.h"

#include "launcher/versionlist.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

bool FileMoves::rename(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_WRITE_THROUGH);
#else
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) // a file system that cannot refuse to replace
        return false;
    return !exists(to) && std::rename(a.constData(), b.constData()) == 0;
#endif
}

bool FileMoves::remove(const QString &path)
{
    return QFile::remove(path);
}

bool syncFile(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool syncFolder(const QDir &dir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(dir) // the moves are written through; a folder has no buffers of its own here
    return true;
#else
    const int fd = ::open(QFile::encodeName(dir.absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

bool fileMatches(const QString &path, qint64 size, const QByteArray &sha256)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != size)
        return false;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) && hash.result().toHex() == sha256;
}

bool UpdateJournal::read(const QDir &dir, UpdateJournal *journal, QString *reason)
{
    QFile file(dir.filePath(QLatin1String(fileName)));
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    journal->vs = o.value(QStringLiteral("vs")).toInt();
    journal->failedStarts = o.value(QStringLiteral("failedStarts")).toInt();
    journal->files.clear();
    const QJsonArray files = o.value(QStringLiteral("files")).toArray();
    for (const QJsonValue &v : files) {
        const QJsonObject f = v.toObject();
        const JournalFile entry{f.value(QStringLiteral("name")).toString(),
                                qint64(f.value(QStringLiteral("size")).toDouble(-1)),
                                f.value(QStringLiteral("sha256")).toString().toLatin1(),
                                f.value(QStringLiteral("replaces")).toBool()};
        if (!isPlainFileName(entry.name) || entry.size < 0 || entry.sha256.size() != 64) {
            *reason = QStringLiteral("it names a file without its size and sha256");
            journal->files.clear();
            return false;
        }
        journal->files << entry;
    }
    if (files.isEmpty()) {
        *reason = QStringLiteral("it names no files");
        return false;
    }
    return true;
}

bool UpdateJournal::write(const QDir &dir, QString *reason) const
{
    QJsonArray list;
    for (const JournalFile &f : files)
        list.append(QJsonObject{{"name", f.name},
                                {"size", double(f.size)},
                                {"sha256", QString::fromLatin1(f.sha256)},
                                {"replaces", f.replaces}});
    const QByteArray text =
        QJsonDocument(QJsonObject{{"vs", vs}, {"files", list}, {"failedStarts", failedStarts}})
            .toJson();
    return writeWhole(dir.filePath(QLatin1String(fileName)), text, reason);
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *reason)
{
    // QSaveFile forces the file to the disk before it takes the name. Its commit does not
    // notice a write that fails as it closes (a full disk) and puts the cut file in place, so
    // the bytes are flushed, and checked, first.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
        file.commit())
        return true;
    *reason =
        QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString());
    return false;
}

bool UpdateJournal::complete(const QDir &dir, FileMoves &moves, QString *reason,
                             bool *hopeless) const
{
    *hopeless = false;
    // Every file is looked at before any is moved: one that can never be finished leaves the
    // rest as they are.
    QList<const JournalFile *> toMove;
    for (const JournalFile &f : files) {
        const QString target = dir.filePath(f.name);
        if (fileMatches(target, f.size, f.sha256))
            continue;
        if (!fileMatches(target + QLatin1String(partSuffix), f.size, f.sha256)) {
            *reason = QStringLiteral("the checked download of %1 is gone or changed").arg(f.name);
            *hopeless = true;
            return false;
        }
        if (QFileInfo(target).isDir()) {
            *reason = QStringLiteral("a folder is in the way of %1").arg(f.name);
            return false;
        }
        toMove << &f;
    }
    for (const JournalFile *f : toMove) {
        const QString target = dir.filePath(f->name);
        const QString old = target + QLatin1String(oldSuffix);
        const bool aside = exists(target);
        if (aside && !moves.rename(target, old)) {
            *reason = QStringLiteral("cannot move %1 aside").arg(f->name);
            return false;
        }
        if (!moves.rename(target + QLatin1String(partSuffix), target)) {
            // The old copy goes straight back: the folder is never without the file.
            if (aside)
                moves.rename(old, target);
            *reason = QStringLiteral("cannot put %1 in place").arg(f->name);
            return false;
        }
    }
    if (!syncFolder(dir)) {
        *reason = QStringLiteral("cannot force the moves to the disk");
        return false;
    }
    return true;
}

QStringList UpdateJournal::giveUp(const QDir &dir, FileMoves &moves) const
{
    QStringList problems;
    QList<JournalFile> undo = files;
    if (undo.isEmpty()) { // a journal that could not be read: every old copy goes back
        for (const QString &old : dir.entryList({QLatin1String("*") + QLatin1String(oldSuffix)},
                                                QDir::Files | QDir::System | QDir::Hidden))
            undo << JournalFile{old.chopped(int(qstrlen(oldSuffix))), 0, {}, true};
    }
    for (const JournalFile &f : undo) {
        const QString target = dir.filePath(f.name);
        const QString old = target + QLatin1String(oldSuffix);
        if (exists(old)) {
            if (exists(target) && !QFileInfo(target).isDir())
                moves.remove(target);
            if (!moves.rename(old, target))
                problems << QStringLiteral("cannot put %1 back from %2")
                                .arg(f.name, QFileInfo(old).fileName());
        } else if (!f.replaces && fileMatches(target, f.size, f.sha256)) {
            moves.remove(target); // new with this update
        }
    }
    // The temporaries, also those of a journal that could not be read.
    for (const QString &name : dir.entryList({QLatin1String("*") + QLatin1String(partSuffix)},
                                             QDir::Files | QDir::System | QDir::Hidden))
        moves.remove(dir.filePath(name));
    moves.remove(dir.filePath(QLatin1String(fileName)));
    syncFolder(dir);
    return problems;
}
