#pragma once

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
// old copy under a temporary name and checked; only when every one has arrived and checks out
// are they all moved into place. A journal written before the first move lets the next start
// finish the moves when the launcher ended among them; without one, temporaries left behind
// are removed, so the old install stays whole.
class UpdateSet
{
public:
    explicit UpdateSet(const QDir &dir);
    ~UpdateSet();

    static constexpr const char *partSuffix = ".kelvane-part";
    static constexpr const char *journalName = "kelvane-update.json";
    // The highest version this launcher installed, kept apart from lm.ini (which the program
    // rewrites at each of its starts).
    static constexpr const char *recordName = "kelvane.ini";

    // At start: finishes an update whose moves were under way, or removes the temporaries of
    // one that was not. Returns what was done, for the log (empty: nothing).
    static QStringList recover(QDir dir);
    static int recordedVersion(const QDir &dir);

    // The temporary file a download is written to; nullptr with reason when it cannot be made.
    HashingFile *open(int index, const VersionEntry &entry, QString *reason);
    // Closes the temporary of index and checks it against its entry.
    bool check(int index, QString *reason);
    // Moves every temporary into place and records version as installed.
    bool commit(int version, QString *reason);
    // Removes every temporary; nothing is replaced.
    void discard();

private:
    struct Part {
        VersionEntry entry;
        std::unique_ptr<HashingFile> file;
    };
    QString partPath(const QString &name) const;
    static bool moveAll(const QDir &dir, const QStringList &names, QString *reason);
    static void record(const QDir &dir, int version);

    QDir dir;
    std::map<int, Part> parts;
};
