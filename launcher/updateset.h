#pragma once

#include "launcher/updatejournal.h"
#include "launcher/versionlist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <map>
#include <memory>

// A file that hashes what is written to it, so a download is checked as it arrives and never
// needs to be held or read back whole.
class HashingFile : public QFile
{
public:
    explicit HashingFile(const QString &name) : QFile(name) {}
    QByteArray sha256Hex() const { return sha256.result().toHex(); }
    QByteArray md5Hex() const { return md5.result().toHex(); }

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    QCryptographicHash sha256{QCryptographicHash::Sha256};
    QCryptographicHash md5{QCryptographicHash::Md5};
};

// The files of one update, installed as a whole or not at all. Each is downloaded beside its
// old copy under a temporary name, checked and forced to the disk; only when every one has
// arrived and checks out is the journal written, and then each old copy is moved aside
// (NAME.kelvane-old, removed at the next start) and the new one moved in. The next start
// finishes a journal left behind, or gives it up and puts the old copies back; without one,
// temporaries left behind are removed, so the old install stays whole.
class UpdateSet
{
public:
    // moves: how files are moved and removed (nullptr: this platform's way).
    explicit UpdateSet(const QDir &dir, FileMoves *moves = nullptr);
    ~UpdateSet();

    static constexpr const char *partSuffix = UpdateJournal::partSuffix;
    static constexpr const char *oldSuffix = UpdateJournal::oldSuffix;
    static constexpr const char *journalName = UpdateJournal::fileName;
    // The highest version this launcher installed, kept apart from lm.ini (which the program
    // rewrites at each of its starts).
    static constexpr const char *recordName = "kelvane.ini";
    // Held by the launcher that works in the folder, from its start-up cleanup until the
    // program is started.
    static constexpr const char *lockName = "kelvane.lock";
    // A name the launcher keeps for itself (under sameFileKey, as a file system may compare
    // names): no list may name it.
    static bool isOwnName(const QString &name);

    struct Recovery {
        QStringList log;       // what was done (empty: nothing)
        bool mayUpdate = true; // false: an update under way was not finished at this start
    };
    // At start: finishes an update whose journal was left, gives it up when it cannot be
    // finished, or removes what an update without one left.
    static Recovery recover(const QDir &dir, FileMoves *moves = nullptr);
    static int recordedVersion(const QDir &dir);

    // The program lm.ini names: a new file of that name is made executable.
    void setProgramName(const QString &name) { programName = name; }
    // The temporary file a download is written to; nullptr with reason when it cannot be made.
    HashingFile *open(int index, const VersionEntry &entry, QString *reason);
    // Closes the temporary of index, forced to the disk, and checks it against its entry.
    bool check(int index, QString *reason);
    // Moves every temporary into place and records version as installed. When the moves
    // fail the journal stays for the next start.
    bool commit(int version, QString *reason);
    // Removes every temporary; nothing is replaced.
    void discard();

private:
    struct Part {
        VersionEntry entry;
        std::unique_ptr<HashingFile> file;
        qint64 size = 0;
        QByteArray sha256;
    };
    QString partPath(const QString &name) const;
    void takeMode(HashingFile &file, const QString &name) const;
    static bool finish(const QDir &dir, const UpdateJournal &journal, FileMoves &moves,
                       QString *reason);
    // False, with reason, when the record cannot be written (a full disk).
    static bool record(const QDir &dir, int version, QString *reason);

    QDir dir;
    FileMoves *moves;
    QString programName;
    std::map<int, Part> parts;
};
