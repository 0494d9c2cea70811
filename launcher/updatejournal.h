#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

class QFile;

// What an update does to the files of the working folder. The moves never replace a file:
// where a file is in use (Windows: the launcher itself, the libraries it loaded, a program
// still running) only moving it aside works, so that is the one way on every platform. Tests
// put in a platform of their own.
class FileMoves
{
public:
    virtual ~FileMoves() = default;
    // Fails when `to` exists.
    virtual bool rename(const QString &from, const QString &to);
    virtual bool remove(const QString &path);
};

// Forces a file's or a folder's entries to the disk (fsync, FlushFileBuffers).
bool syncFile(QFile &file);
bool syncFolder(const QDir &dir);

// One file of an update under way: its name and the size and sha256 the launcher computed
// of its temporary as it arrived.
struct JournalFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256;     // hex
    bool replaces = false; // an older file of that name was there
};

// The record, written before the first move, of the files an update puts in place; the next
// start finishes it or gives it up.
struct UpdateJournal {
    static constexpr const char *fileName = "kelvane-update.json";
    static constexpr const char *partSuffix = ".kelvane-part";
    static constexpr const char *oldSuffix = ".kelvane-old";
    // Starts that could not finish it before it is given up.
    static constexpr int maxFailedStarts = 3;

    int vs = 0;
    QList<JournalFile> files;
    int failedStarts = 0;

    // False, with reason, when there is none or it cannot be read whole.
    static bool read(const QDir &dir, UpdateJournal *journal, QString *reason);
    bool write(const QDir &dir, QString *reason) const;

    // Puts every file in place from its temporary, the old copy moved aside first. Moves only
    // files whose bytes match; hopeless is set when a temporary is gone or changed.
    bool complete(const QDir &dir, FileMoves &moves, QString *reason, bool *hopeless) const;
    // Puts the old copies back and removes the temporaries and the journal.
    QStringList giveUp(const QDir &dir, FileMoves &moves) const;
};

// Replaces path with bytes, whole or not at all, forced to the disk; false with reason.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *reason);

// True when path is a file of exactly that size and sha256.
bool fileMatches(const QString &path, qint64 size, const QByteArray &sha256);
