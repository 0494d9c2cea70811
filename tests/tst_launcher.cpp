// Kelvane as a process in a working directory of its own, updating from the simulator.
#include "launcher/updateset.h"
#include "launcher/versionlist.h"
#include "listsigning.h"
#include "support/debuglines.h"
#include "support/signers.h"
#include "support/simprocess.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace
{

// entry() and the lm.ini written by init() build their addresses from this, so it has to name the
// same host as the SimProcess member below; changing one alone sends the launcher to a place where
// the simulator is not.
const QString server = "http://127.0.0.39:12080";

// A file that cannot be opened reads as empty. Comparing with non-empty content therefore also
// proves that the file exists, but an expected empty file needs an existence check of its own, as
// in whatADownloadMayReplace().
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file or replaces its whole content. The bytes are flushed when f goes out of scope,
// so a launcher started afterwards reads them complete.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Gives 64 lower-case hex digits, the form in which the lists carry a checksum.
QString sha256Of(const QByteArray &bytes)
{
    return QString(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The peak resident memory (VmHWM) of a running process, in kB; 0 when it cannot be read.
long peakOf(qint64 pid)
{
    for (const QByteArray &line : readAll(QString("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// gzip of this many zero bytes: a small reply that inflates to a great deal.
QByteArray gzipBomb(qint64 inflated)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = inflated; left >= 0; left -= zeros.size()) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        z.avail_in = uInt(qMin<qint64>(left, zeros.size()));
        const int flush = left <= zeros.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return out;
}

// Builds one element of "updateary". Slashes in the name become underscores in the url only: "a/b"
// is fetched from /files/a_b while "filename" stays "a/b". A test that serves such a file has to
// register it under the underscored name.
QJsonObject entry(const QString &filename, const QJsonObject &extra = {})
{
    QJsonObject e{{"url", server + "/files/" + QString(filename).replace('/', '_')},
                  {"path", "./"},
                  {"filename", filename}};
    // insert() replaces a key that is already there, so extra can override the three defaults as
    // well as add a checksum.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// Moves as on Windows: never over an existing file; what is in use is not removed, and what
// is stuck does not move.
struct WindowsMoves : FileMoves {
    QSet<QString> inUse, stuck;
    QStringList done;
    bool rename(const QString &from, const QString &to) override
    {
        const QString a = QFileInfo(from).fileName(), b = QFileInfo(to).fileName();
        if (stuck.contains(a) || !FileMoves::rename(from, to))
            return false;
        done << a + " -> " + b;
        return true;
    }
    bool remove(const QString &path) override
    {
        return !inUse.contains(QFileInfo(path).fileName()) && FileMoves::remove(path);
    }
};

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT
    SimProcess sim{"127.0.0.39"};
    std::unique_ptr<QTemporaryDir> dir;
    QString log;
    qint64 elapsed = 0;
    long peakKb = 0;

    QString file(const QString &name) const { return dir->filePath(name); }
    // The mark stays until init() makes a new directory, so after a second run() in one test it no
    // longer shows which run started the program.
    bool started() const { return QFile::exists(file("started.txt")); }

    // The launcher started in the working directory and left running.
    std::unique_ptr<QProcess> launch(const QString &program = LV_KELVANE)
    {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(dir->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        showDebugLines(&env, "lumora.launcher"); // its steps are what the tests read
        p->setProcessEnvironment(env);
        p->start(program, QStringList());
        return p;
    }

    // Runs the launcher to its end in the working directory; peakKb is its peak resident
    // memory, read from the process while it runs.
    bool run(const QString &program = LV_KELVANE, int waitMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        const std::unique_ptr<QProcess> p = launch(program);
        peakKb = 0;
        bool ended = false;
        while (!ended && t.elapsed() < waitMs) {
            peakKb = qMax(peakKb, peakOf(p->processId()));
            ended = p->waitForFinished(50);
        }
        elapsed = t.elapsed();
        log = QString::fromUtf8(p->readAllStandardError());
        QTest::qWait(300); // the stand-in program leaves its mark
        return ended;
    }

    // A journal as the launcher leaves it before its first move: each file with the size and
    // sha256 of its new bytes, beside its checked temporary.
    void leaveJournal(int vs, const QList<QPair<QString, QByteArray>> &files)
    {
        QJsonArray list;
        for (const auto &[name, bytes] : files) {
            list.append(QJsonObject{{"name", name},
                                    {"size", bytes.size()},
                                    {"sha256", sha256Of(bytes)},
                                    {"replaces", true}});
            writeAll(file(name + ".kelvane-part"), bytes);
        }
        writeAll(file("kelvane-update.json"),
                 QJsonDocument(QJsonObject{{"vs", vs}, {"files", list}}).toJson());
    }
    // A folder where the update is to put data.bin: no move can finish the journal.
    void blockDataBin()
    {
        QFile::remove(file("data.bin"));
        QVERIFY(QDir(dir->path()).mkdir("data.bin"));
    }
    QStringList leftovers() const
    {
        return QDir(dir->path())
            .entryList({"*.kelvane-part", "*.kelvane-old", "kelvane-update.json", "kelvane.lock"},
                       QDir::Files);
    }
    void setList(const QJsonObject &list) { sim.setState({{"launcher", list}}); }
    void serve(const QString &name, const QByteArray &bytes)
    {
        sim.setState({{"downloads", QJsonObject{{name, QString::fromLatin1(bytes.toBase64())}}}});
    }

private slots:
    // A failure here makes Qt Test skip all the test functions, instead of letting each one fail
    // for want of a server.
    void initTestCase() { QVERIFY(sim.started()); }
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees files or replies set up by another.
    void init()
    {
        sim.clear();
        dir = std::make_unique<QTemporaryDir>();
        // The baseline for all version comparisons: 6 is installed, so a list with 7 is newer and
        // one with 5 older. "name" is the program to start once updating is over.
        writeAll(file("lm.ini"),
                 "[ALL]\nurl=" + server.toUtf8() + "/getvs/rividavo.php\nvs=6\nname=LumoraVexa\n");
        // The relative path puts the mark in whichever directory the launcher gave the program,
        // and its content records that directory.
        writeAll(file("LumoraVexa"), "#!/bin/sh\npwd > started.txt\n");
        // writeAll() creates a file without execute permission, and the script could not be
        // started without it.
        QFile::setPermissions(file("LumoraVexa"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeAll(file("core.dll"), "old core");
        writeAll(file("data.bin"), "old data");
    }

    void sameVersionStartsWithoutDownloading()
    {
        // The list names a file although the version is equal, so a launcher that ignored the
        // version would show up as a request for core.dll.
        setList({{"vs", 6}, {"updateary", QJsonArray{entry("core.dll")}}});
        QVERIFY(run());
        QVERIFY(started());
        // The directory for temporary files may be reached through a symbolic link, so the
        // canonical path is compared; trimmed() drops the newline written by pwd.
        QCOMPARE(readAll(file("started.txt")).trimmed(),
                 QDir(dir->path()).canonicalPath().toUtf8());
        QVERIFY(sim.requestsTo("/files/core.dll").isEmpty());
        QVERIFY(log.contains("Net worker Checking  passed."));
        // A lower bound: even with nothing to download, the launcher is expected to stay for about
        // two seconds.
        QVERIFY(elapsed >= 1900);
        // A launcher without a key says so, once, with the reason.
        QCOMPARE(log.count("update lists are read unsigned: "), 1);
    }

    // Without a key the launcher tests for a different version, not a higher one: 5 replaces the
    // files of 6 just as 7 does. A launcher with a key refuses the older list, see
    // signedListsMustBindTheirFiles().
    void anyOtherVersionReplacesEveryFile_data()
    {
        QTest::addColumn<int>("vs");
        QTest::newRow("newer") << 7;
        QTest::newRow("older") << 5;
    }
    void anyOtherVersionReplacesEveryFile()
    {
        QFETCH(int, vs);
        serve("core.dll", "new core");
        serve("data.bin", "new data");
        // One entry carries an md5 and the other no checksum at all; an unsigned list may install
        // both.
        setList(
            {{"vs", vs},
             {"updateary",
              QJsonArray{entry("core.dll", {{"md5", QString(QCryptographicHash::hash(
                                                                "new core", QCryptographicHash::Md5)
                                                                .toHex())}}),
                         entry("data.bin")}}});
        QVERIFY(run());
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("new data"));
        QVERIFY(log.contains("Got new Version."));
        QVERIFY(log.contains("All_upgraded."));
        QVERIFY(started()); // the program of lm.ini, not the last download
    }

    void hostileNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logged");
        const QString entry = "Refused entry";
        QTest::newRow("parent") << "../x" << entry;
        QTest::newRow("absolute") << "/tmp/lv-launcher-x" << entry;
        QTest::newRow("subfolder") << "a/b" << entry;
        QTest::newRow("empty") << "" << entry;
        // The launcher's own files, in any case a file system may ignore.
        QTest::newRow("a temporary") << "core.dll.kelvane-part" << entry;
        QTest::newRow("an old copy") << "LumoraVexa.Kelvane-Old" << entry;
        QTest::newRow("the journal") << "kelvane-update.json" << entry;
        QTest::newRow("the record") << "KELVANE.INI" << entry;
        QTest::newRow("the lock") << "kelvane.lock" << entry;
        // One temporary for both where case is ignored.
        QTest::newRow("a name twice in other case") << "Core.DLL"
                                                    << "Refused list: it names \"core.dll\" twice";
        // Windows drops a trailing dot or space: these name core.dll and the record.
        QTest::newRow("a trailing dot") << "core.dll." << entry;
        QTest::newRow("a trailing space") << "kelvane.ini " << entry;
        // A device, not a file, on Windows.
        QTest::newRow("a device name") << "NUL.dll" << entry;
        QTest::newRow("a control character") << "core\n.dll" << entry;
    }
    void hostileNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, logged);
        QFile::remove("/tmp/lv-launcher-x");
        const QString outside = QFileInfo(dir->path() + "/../x").absoluteFilePath();
        QFile::remove(outside);
        serve(QString(name).replace('/', '_'), "hostile");
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry(name), entry("core.dll")}}});
        QVERIFY(run());
        QVERIFY(!QFile::exists("/tmp/lv-launcher-x"));
        QVERIFY(!QFileInfo(outside).isFile()); // a folder of that name may belong to others
        QVERIFY(!QFile::exists(file("a/b")));
        // The files are installed together or not at all: the list is refused as a whole.
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QVERIFY(sim.requestsTo("/files/core.dll").isEmpty());
        QVERIFY2(log.contains(logged), qPrintable(log));
        QVERIFY(started());
    }

    // Names a file system may store as one file: case folded and, as some do, in one Unicode
    // form (here "é" composed and as "e" with a combining accent).
    void twoNamesForOneFile_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("Unicode forms")
            << QString::fromUtf8("caf\xc3\xa9.dll") << QString::fromUtf8("cafe\xcc\x81.dll");
        QTest::newRow("both") << QString::fromUtf8("CAF\xc3\x89.dll")
                              << QString::fromUtf8("cafe\xcc\x81.dll");
    }
    void twoNamesForOneFile()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        serve(first, "one");
        serve(second, "two");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry(first), entry(second)}}});
        QVERIFY(run());
        QVERIFY2(log.contains("Refused list: it names"), qPrintable(log));
        QVERIFY(sim.requestsTo("/files/" + first).isEmpty());
        QVERIFY(sim.requestsTo("/files/" + second).isEmpty());
        QVERIFY(started());
    }

    void failedDownloadsKeepTheInstalledFiles()
    {
        // The status is 200 but the body stops early, so the status alone cannot tell the launcher
        // that the download failed.
        sim.canned("/files/core.dll", "new core, but cut short", 1, 0, 1, 200, 5);
        serve("data.bin", "tampered");
        // The checksum has the right length for a sha256 but does not match the served bytes, so
        // the comparison is tested and not the format check.
        setList({{"vs", 7},
                 {"updateary", QJsonArray{entry("core.dll"),
                                          entry("data.bin", {{"sha256", QString(64, '0')}})}}});
        QVERIFY(run());
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));
        QVERIFY(log.contains("Download of core.dll failed"));
        // Both messages are expected, so the launcher has to go on to data.bin after core.dll has
        // failed.
        QVERIFY(log.contains("Checksum mismatch for data.bin"));
        QVERIFY(!log.contains("All_upgraded."));
        QVERIFY(started());
        // The five are lm.ini, LumoraVexa, core.dll, data.bin and started.txt. A temporary file or
        // a version record written after the failed update would make six.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 5); // no leftovers
    }

    // Version 7 differs from the installed 6, so the first two rows get past the version check and
    // fail only for want of files.
    void theInstalledProgramStartsAnyway_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no files listed")
            << QByteArray("{\"vs\":7,\"updateary\":[]}") << "names no files";
        QTest::newRow("no list member") << QByteArray("{\"vs\":7}") << "names no files";
        QTest::newRow("error page")
            << QByteArray("<html>502 Bad Gateway</html>") << "not valid JSON";
    }
    void theInstalledProgramStartsAnyway()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, logged);
        // The body is sent as it stands, because setList() could not produce the row that is not
        // JSON.
        sim.canned("/getvs/rividavo.php", list);
        QVERIFY(run());
        QVERIFY2(log.contains(logged), qPrintable(log));
        QVERIFY(started());
    }

    // An update service that takes the request and never answers, for the list or for a
    // file: after the inactivity timeout the installed program starts, the reason logged.
    void stalledServer_data()
    {
        QTest::addColumn<QString>("stalls");
        QTest::addColumn<QString>("logged");
        QTest::newRow("list") << "/getvs/rividavo.php"
                              << "did not answer";
        QTest::newRow("download") << "/files/core.dll"
                                  << "Download of core.dll stalled";
    }
    void stalledServer()
    {
        QFETCH(QString, stalls);
        QFETCH(QString, logged);
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        // Set after serve() and setList(), this takes the place of the normal reply for one path:
        // the other request is answered as usual while this one is held back for 60 s.
        sim.canned(stalls, "never", 1, 60000);
        // The default of 20 s is raised to leave room for the launcher's own inactivity timeout.
        QVERIFY(run(LV_KELVANE, 60000));
        QVERIFY2(log.contains(logged), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QVERIFY(started());
    }

    // Only a final 200 is a download; redirects are followed to one; an empty body replaces
    // a file only when the list's checksum asks for an empty file.
    void whatADownloadMayReplace_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("location"); // "" = no redirect
        QTest::addColumn<QString>("md5");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("redirect page") << 302 << QByteArray("<html>moved</html>") << ""
                                       << "" << QByteArray("old core");
        // The body of the redirect is "moved" and the file behind it holds "moved core", so the
        // result shows which of the two was installed.
        QTest::newRow("redirect to the file")
            << 302 << QByteArray("moved") << "/files/elsewhere.dll"
            << "" << QByteArray("moved core");
        QTest::newRow("empty body") << 200 << QByteArray() << ""
                                    << "" << QByteArray("old core");
        // The md5 of zero bytes matches the empty body, which makes it a wanted empty file and not
        // a failed download.
        QTest::newRow("empty body the list asks for")
            << 200 << QByteArray() << ""
            << QString(QCryptographicHash::hash("", QCryptographicHash::Md5).toHex())
            << QByteArray();
    }
    void whatADownloadMayReplace()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, location);
        QFETCH(QString, md5);
        QFETCH(QByteArray, after);
        serve("elsewhere.dll", "moved core");
        sim.canned("/files/core.dll", body, 1, 0, 1, status, -1,
                   location.isEmpty() ? QJsonObject()
                                      : QJsonObject{{"Location", server + location}});
        // The md5 key is left out when the row has none, so those rows test an entry without a
        // checksum and not one with an empty value.
        setList({{"vs", 7},
                 {"updateary",
                  QJsonArray{entry("core.dll",
                                   md5.isEmpty() ? QJsonObject() : QJsonObject{{"md5", md5}})}}});
        QVERIFY(run());
        QCOMPARE(readAll(file("core.dll")), after);
        // readAll() gives the same empty bytes for an empty file and for none, so only this line
        // shows that the last row kept the file.
        QCOMPARE(QFileInfo::exists(file("core.dll")), true);
        QVERIFY(started());
    }

    // A launcher built with a key takes only a version list signed with it.
    void signedLists_data() { signerRows(); }
    void signedLists()
    {
        QFETCH(QString, signer);
        QFETCH(bool, accepted);
        QFile keyFile(LV_TEST_KEY);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray right = keyFile.readAll();
        // "tampered" uses the right key on purpose, so that only the changed content can be the
        // reason for refusal. "wrong" signs with a freshly made pair, and any other signer leaves
        // the key empty.
        const QByteArray key = signer == "right" || signer == "tampered" ? right
                               : signer == "wrong" ? makeSigningKeys().privatePem
                                                   : QByteArray();
        sim.setState({{"signingKey", QString::fromUtf8(key)}});
        serve("core.dll", "new core");
        // The sha256 is needed here: without it the launcher refuses even a rightly signed list,
        // and the accepted row would fail.
        const QJsonObject list{
            {"vs", 7},
            {"updateary", QJsonArray{entry("core.dll", {{"sha256", sha256Of("new core")}})}}};
        setList(list);
        if (signer == "tampered") {
            // The compact form matters: it writes "vs":7 without a space, which is what replace()
            // looks for below. In the indented form nothing would be replaced and the signature
            // would fit the list.
            const QByteArray bytes = QJsonDocument(list).toJson(QJsonDocument::Compact);
            sim.canned("/getvs/rividavo.php", bytes);
            // The list sent says version 7 while the signature was made over the same bytes with
            // 8. replace() changes its object in place, hence the copy.
            sim.canned("/getvs/rividavo.php.sig",
                       signList(right, QByteArray(bytes).replace("\"vs\":7", "\"vs\":8")));
        }
        QVERIFY(run(LV_KELVANE_TESTKEY));
        // Reset before the checks, because a failing check returns from the test at once and would
        // leave the key set.
        sim.setState({{"signingKey", ""}});
        QVERIFY(started());
        QCOMPARE(readAll(file("core.dll")),
                 accepted ? QByteArray("new core") : QByteArray("old core"));
        QCOMPARE(log.contains("All_upgraded."), accepted);
        QCOMPARE(log.contains("Version list refused"), !accepted);
        QVERIFY(!log.contains("read unsigned"));
    }

    // A signed list protects its files only through their sha256, and only when it is not an
    // older list replayed: either lack refuses the whole list. The installed version is the
    // higher of lm.ini's (6) and the one the launcher recorded itself.
    void signedListsMustBindTheirFiles_data()
    {
        QTest::addColumn<int>("vs");
        QTest::addColumn<int>("recorded"); // 0: no record
        QTest::addColumn<QString>("dataChecksum");
        QTest::addColumn<QString>("outcome"); // "installed", "refused" or "current"
        QTest::addColumn<QString>("logged");
        QTest::newRow("sha256 for every file") << 7 << 0 << "sha256"
                                               << "installed"
                                               << "All_upgraded.";
        QTest::newRow("an entry without sha256") << 7 << 0 << ""
                                                 << "refused"
                                                 << "the entry for \"data.bin\" has no sha256";
        QTest::newRow("an entry with md5 only") << 7 << 0 << "md5"
                                                << "refused"
                                                << "the entry for \"data.bin\" has no sha256";
        // Only 40 of the 64 digits are given; a checksum of the wrong length counts as none, with
        // the same message.
        QTest::newRow("a malformed sha256") << 7 << 0 << "short"
                                            << "refused"
                                            << "the entry for \"data.bin\" has no sha256";
        QTest::newRow("an older list replayed")
            << 5 << 0 << "sha256"
            << "refused"
            << "version 5 is older than the installed version 6";
        // 7 is above the 6 of lm.ini, so only the recorded 8 can cause this refusal.
        QTest::newRow("older than the recorded version")
            << 7 << 8 << "sha256"
            << "refused"
            << "version 7 is older than the installed version 8";
        QTest::newRow("the recorded version") << 8 << 8 << "sha256"
                                              << "current"
                                              << "Net worker Checking  passed.";
        QTest::newRow("newer than the recorded version") << 9 << 8 << "sha256"
                                                         << "installed"
                                                         << "All_upgraded.";
    }
    void signedListsMustBindTheirFiles()
    {
        QFETCH(int, vs);
        QFETCH(int, recorded);
        QFETCH(QString, dataChecksum);
        QFETCH(QString, outcome);
        QFETCH(QString, logged);
        QFile keyFile(LV_TEST_KEY);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        sim.setState({{"signingKey", QString::fromUtf8(keyFile.readAll())}});
        // Rows with 0 get no kelvane.ini at all, which tests the first start of a launcher that
        // has recorded nothing yet.
        if (recorded > 0)
            writeAll(file("kelvane.ini"), "[update]\ninstalled=" + QByteArray::number(recorded));
        serve("core.dll", "new core");
        serve("data.bin", "new data");
        QJsonObject dataSum;
        if (dataChecksum == "sha256")
            dataSum = {{"sha256", sha256Of("new data")}};
        else if (dataChecksum == "md5")
            dataSum = {
                {"md5",
                 QString(QCryptographicHash::hash("new data", QCryptographicHash::Md5).toHex())}};
        else if (dataChecksum == "short")
            dataSum = {{"sha256", sha256Of("new data").left(40)}};
        setList({{"vs", vs},
                 {"updateary", QJsonArray{entry("core.dll", {{"sha256", sha256Of("new core")}}),
                                          entry("data.bin", dataSum)}}});
        QVERIFY(run(LV_KELVANE_TESTKEY));
        sim.setState({{"signingKey", ""}});
        QVERIFY2(log.contains(logged), qPrintable(log));
        QVERIFY(started());
        const bool installed = outcome == "installed";
        QCOMPARE(readAll(file("core.dll")), installed ? QByteArray("new core") : "old core");
        QCOMPARE(readAll(file("data.bin")), installed ? QByteArray("new data") : "old data");
        // A list of the current version is no refusal and must not be logged as one, though it
        // leaves the files alone too.
        QCOMPARE(log.contains("No update:"), outcome == "refused");
        if (outcome != "installed")
            QVERIFY(sim.requestsTo("/files/core.dll").isEmpty());
        // What was installed is recorded, so a list replayed later is older than it.
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), installed ? vs : recorded);
    }

    // The files of one version are installed together: one download failing among two keeps
    // every installed file, and no temporary is left behind.
    void oneFailureKeepsTheWholeInstall_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not found") << "404";
        QTest::newRow("checksum mismatch") << "checksum";
    }
    void oneFailureKeepsTheWholeInstall()
    {
        QFETCH(QString, failure);
        serve("core.dll", "new core");
        QJsonObject dataSum;
        // The delay of 300 ms gives core.dll time to arrive whole, so a good download is at hand
        // when the other one fails.
        if (failure == "cut")
            sim.canned("/files/data.bin", "new data, but cut short", 1, 300, 1, 200, 5);
        else if (failure == "404")
            sim.canned("/files/data.bin", "gone", 1, 300, 1, 404);
        else
            serve("data.bin", "tampered");
        // Only this row lists a checksum; in the other two the transfer itself has to give the
        // failure away.
        if (failure == "checksum")
            dataSum = {{"sha256", sha256Of("new data")}};
        setList(
            {{"vs", 7}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin", dataSum)}}});
        QVERIFY(run());
        QVERIFY2(log.contains("Update incomplete"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));
        QVERIFY(started());
        // Downloads are kept under the final name plus .kelvane-part until all have passed, so the
        // core.dll that did arrive has to be removed again.
        QCOMPARE(QDir(dir->path()).entryList({"*.kelvane-part"}, QDir::Files), QStringList());
    }

    // A launcher ended while downloading leaves the old install whole; the next start removes
    // what it left and updates.
    void aLauncherKilledMidUpdate()
    {
        serve("core.dll", "new core");
        // Eight bytes in eight pieces, 2 s apart, take about 14 s or more, which leaves a wide gap
        // in which to kill the launcher.
        sim.canned("/files/data.bin", "new data", 8, 0, 1, 200, -1, {}, 2000);
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
        // run() returns only after the launcher has ended, so this test starts the process itself,
        // with the same directory and environment.
        QProcess p;
        p.setWorkingDirectory(dir->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(LV_KELVANE, QStringList());
        QVERIFY(p.waitForStarted());
        // core.dll is in; data.bin has begun and will take many seconds more.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(file("core.dll.kelvane-part")) == "new core", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!sim.requestsTo("/files/data.bin").isEmpty(), 15000);
        // The process gets no chance to clean up, unlike after a polite request to end, so the
        // partial files stay for the next start.
        p.kill();
        QVERIFY(p.waitForFinished());
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));

        serve("data.bin", "new data");
        QVERIFY(run());
        // A leftover without kelvane-update.json is not known to belong to a complete set, so it
        // is thrown away and downloaded again.
        QVERIFY2(log.contains("Removed core.dll.kelvane-part"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("new data"));
        QCOMPARE(QDir(dir->path()).entryList({"*.kelvane-part"}, QDir::Files), QStringList());
    }

    // A launcher ended while moving the checked files into place: the next start finishes the
    // moves before anything else.
    void anUpdateUnderWayIsFinished()
    {
        leaveJournal(7, {{"data.bin", "new data"}, {"core.dll", "new core"}});
        // data.bin was moved before the launcher ended, its old copy aside.
        QVERIFY(QFile::rename(file("data.bin"), file("data.bin.kelvane-old")));
        QVERIFY(QFile::rename(file("data.bin.kelvane-part"), file("data.bin")));
        setList({{"vs", 6}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
        QVERIFY(run());
        QVERIFY2(log.contains("Finished the update to version 7"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("new data"));
        QVERIFY(!QFile::exists(file("kelvane-update.json")));
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 7);
        QVERIFY(started());
        // The old copies stay until the next start (on Windows they may still be in use).
        QCOMPARE(readAll(file("core.dll.kelvane-old")), QByteArray("old core"));
        QVERIFY(run());
        QVERIFY2(log.contains("Removed core.dll.kelvane-old"), qPrintable(log));
        QCOMPARE(leftovers(), QStringList());
    }

    // A journal stuck behind a folder starts no new update, so no download can overwrite the
    // checked temporaries it needs: the download that used to start is killed, and once the
    // folder is gone the next start installs the checked bytes, not a fragment.
    void aStuckJournalThenAKilledDownload()
    {
        leaveJournal(7, {{"core.dll", "new core"}, {"data.bin", "new data"}});
        blockDataBin();
        serve("data.bin", "new data");
        sim.canned("/files/core.dll", QByteArray(4096, 'f'), 64, 0, 1, 200, -1, {}, 500);
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
        const std::unique_ptr<QProcess> p = launch();
        QVERIFY(p->waitForStarted());
        (void)QTest::qWaitFor(
            [&] {
                return p->state() == QProcess::NotRunning ||
                       !sim.requestsTo("/files/core.dll").isEmpty();
            },
            15000);
        p->kill();
        p->waitForFinished();
        log = QString::fromUtf8(p->readAllStandardError());
        QVERIFY2(log.contains("The update to version 7 under way is not finished: a folder is in "
                              "the way of data.bin"),
                 qPrintable(log));
        QVERIFY(sim.requestsTo("/files/core.dll").isEmpty());
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core")); // nothing moved
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 0);

        QVERIFY(QDir(dir->path()).rmdir("data.bin"));
        setList({{"vs", 6}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
        QVERIFY(run());
        QVERIFY2(log.contains("Finished the update to version 7"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("new data"));
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 7);
    }

    // Still stuck at the third start, the journal is given up: the old files stay, nothing is
    // recorded, and the next start updates again (here the download fails: still nothing).
    void aStuckJournalThenAFailedDownload()
    {
        leaveJournal(7, {{"core.dll", "new core"}, {"data.bin", "new data"}});
        blockDataBin();
        sim.canned("/files/core.dll", "gone", 1, 0, 10, 404);
        sim.canned("/files/data.bin", "gone", 1, 0, 10, 404);
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
        for (int start = 1; start <= 3; ++start) {
            QVERIFY(run());
            QVERIFY(started());
            QVERIFY2(sim.requestsTo("/files/core.dll").isEmpty(), qPrintable(log));
            QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
            QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 0);
            QCOMPARE(QFile::exists(file("kelvane-update.json")), start < 3);
        }
        QVERIFY2(log.contains("Gave up the update to version 7: a folder is in the way of "
                              "data.bin"),
                 qPrintable(log));
        QCOMPARE(leftovers(), QStringList());

        QVERIFY(QDir(dir->path()).rmdir("data.bin"));
        QVERIFY(run());
        QVERIFY(!sim.requestsTo("/files/core.dll").isEmpty());
        QVERIFY2(log.contains("Update incomplete"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 0);
        QVERIFY(!log.contains("Net worker Check is not passed."));
        QVERIFY2(log.contains("Download of core.dll failed (ContentNotFoundError)"),
                 qPrintable(log));
    }

    // A journal whose checked bytes are no longer there is given up at once: only bytes that
    // match it are moved, and the old copies already moved aside are put back.
    void aJournalThatCannotBeFinishedIsGivenUp_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a temporary cut short") << "cut";
        QTest::newRow("a temporary gone") << "gone";
        QTest::newRow("an unreadable journal") << "unreadable";
    }
    void aJournalThatCannotBeFinishedIsGivenUp()
    {
        QFETCH(QString, damage);
        leaveJournal(7, {{"core.dll", "new core"}, {"data.bin", "new data"}});
        // core.dll was put in place before the launcher ended.
        QVERIFY(QFile::rename(file("core.dll"), file("core.dll.kelvane-old")));
        QVERIFY(QFile::rename(file("core.dll.kelvane-part"), file("core.dll")));
        if (damage == "cut")
            writeAll(file("data.bin.kelvane-part"), "new d");
        else if (damage == "gone")
            QFile::remove(file("data.bin.kelvane-part"));
        else
            writeAll(file("kelvane-update.json"),
                     "{\"vs\":7,\"files\":[\"core.dll\",\"data.bin\"]}");
        setList({{"vs", 6}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
        QVERIFY(run());
        QVERIFY2(log.contains("Gave up the update to version 7"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 0);
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(started());
    }

    // Where a file in use can be moved aside but not replaced or removed (Windows: the
    // launcher itself, the libraries it loaded, a program still running), the old copy goes
    // aside before the new one comes in, and goes at the next start. A file that cannot even be
    // moved aside leaves the journal, which the third start gives up, putting back what was
    // moved.
    void theMoveAsideOrder_data()
    {
        QTest::addColumn<bool>("canMoveAside");
        QTest::newRow("a file in use") << true;
        QTest::newRow("a file that cannot be moved") << false;
    }
    void theMoveAsideOrder()
    {
        QFETCH(bool, canMoveAside);
        WindowsMoves moves;
        moves.inUse = {"core.dll", "data.bin"};
        if (!canMoveAside)
            moves.stuck = {"data.bin"};
        const QDir folder(dir->path());
        UpdateSet update(folder, &moves);
        QString reason;
        const QList<QPair<QString, QByteArray>> files{{"core.dll", "new core"},
                                                      {"data.bin", "new data"}};
        for (int i = 0; i < files.size(); ++i) {
            HashingFile *sink = update.open(i, {"", "./", files[i].first, "", ""}, &reason);
            QVERIFY(sink);
            sink->write(files[i].second);
            QVERIFY(update.check(i, &reason));
        }
        QCOMPARE(update.commit(7, &reason), canMoveAside);
        QStringList order{"core.dll -> core.dll.kelvane-old", "core.dll.kelvane-part -> core.dll"};
        if (canMoveAside) {
            order << "data.bin -> data.bin.kelvane-old"
                  << "data.bin.kelvane-part -> data.bin";
            QCOMPARE(moves.done, order);
            QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
            QCOMPARE(readAll(file("data.bin")), QByteArray("new data"));
            QCOMPARE(UpdateSet::recordedVersion(folder), 7);
            moves.inUse.clear(); // the next start: the old copies are no longer in use
            QVERIFY(UpdateSet::recover(folder, &moves).mayUpdate);
            QCOMPARE(leftovers(), QStringList());
            return;
        }
        QCOMPARE(moves.done, order);
        QVERIFY2(reason.contains("cannot move data.bin aside"), qPrintable(reason));
        QVERIFY(QFile::exists(file("kelvane-update.json")));
        moves.inUse.clear();
        for (int start = 1; start <= 3; ++start)
            QVERIFY(!UpdateSet::recover(folder, &moves).mayUpdate);
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));
        QCOMPARE(UpdateSet::recordedVersion(folder), 0);
        QCOMPARE(leftovers(), QStringList());
    }

    // A move that fails half way never leaves the folder without its file: where the new copy
    // cannot come in, the old one goes back at once; and an old copy an earlier update left
    // (still in use then) is no copy to put back later, so no update starts over it.
    void aFailedMoveKeepsAFile_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("the new copy cannot come in") << "stuck temporary";
        QTest::newRow("a stale old copy in use") << "stale old copy";
    }
    void aFailedMoveKeepsAFile()
    {
        QFETCH(QString, failure);
        WindowsMoves moves;
        if (failure == "stuck temporary") {
            moves.stuck = {"core.dll.kelvane-part"};
        } else {
            writeAll(file("core.dll.kelvane-old"), "older core");
            moves.inUse = {"core.dll.kelvane-old"};
        }
        const QDir folder(dir->path());
        UpdateSet update(folder, &moves);
        QString reason;
        HashingFile *sink = update.open(0, {"", "./", "core.dll", "", ""}, &reason);
        QVERIFY(sink);
        sink->write("new core");
        QVERIFY(update.check(0, &reason));
        QVERIFY(!update.commit(7, &reason));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        for (int start = 1; start <= 3; ++start) {
            UpdateSet::recover(folder, &moves);
            QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        }
        QCOMPARE(UpdateSet::recordedVersion(folder), 0);
        QVERIFY(!QFile::exists(file("kelvane-update.json")));
    }

    // A temporary's name taken by a symlink (dangling, so no cleanup lists it) is no way out of
    // the folder: the download is written to a file of its own there.
    void aTemporaryThatIsASymlink()
    {
        const QString outside = QFileInfo(dir->path() + "/../lv-outside-part").absoluteFilePath();
        QFile::remove(outside);
        QVERIFY(QFile::link(outside, file("core.dll.kelvane-part")));
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        QVERIFY(run());
        const bool escaped = QFile::exists(outside);
        QFile::remove(outside);
        QVERIFY(!escaped);
        QVERIFY2(log.contains("All_upgraded."), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QVERIFY(!QFileInfo(file("core.dll")).isSymLink());
    }

    // A double-click starts two launchers (or three): the others wait a few seconds for the
    // first, then quit without starting anything, and the first installs whole files and
    // starts the program once.
    void launchersStartedTogether_data()
    {
        QTest::addColumn<int>("launchers");
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
    }
    void launchersStartedTogether()
    {
        QFETCH(int, launchers);
        writeAll(file("LumoraVexa"), "#!/bin/sh\necho started >> starts.txt\n");
        const QByteArray body = QByteArray(800, 'c');
        sim.canned("/files/core.dll", body, 8, 0, 1, 200, -1, {}, 900); // about 7 s
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        std::vector<std::unique_ptr<QProcess>> started;
        for (int i = 0; i < launchers; ++i)
            started.push_back(launch());
        QString logs;
        for (const auto &p : started) {
            QVERIFY(p->waitForFinished(30000));
            logs += QString::fromUtf8(p->readAllStandardError());
        }
        QTest::qWait(300);
        QCOMPARE(readAll(file("starts.txt")), QByteArray("started\n"));
        QCOMPARE(readAll(file("core.dll")), body);
        QCOMPARE(sim.requestsTo("/files/core.dll").size(), 1);
        QCOMPARE(logs.count("Another Kelvane is updating this folder"), launchers - 1);
        QCOMPARE(logs.count("All_upgraded."), 1);
    }

    // A version that cannot be recorded (a full disk; here a folder in the way) is no finished
    // update: the journal stays, and the start that can record it finishes it.
    void aVersionThatCannotBeRecorded()
    {
        QVERIFY(QDir(dir->path()).mkdir("kelvane.ini"));
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        QVERIFY(run());
        QVERIFY2(!log.contains("All_upgraded."), qPrintable(log));
        QVERIFY2(log.contains("cannot record version 7"), qPrintable(log));
        QVERIFY(QFile::exists(file("kelvane-update.json")));
        QVERIFY(started());
        QVERIFY(QDir(dir->path()).rmdir("kelvane.ini"));
        QVERIFY(run());
        QVERIFY2(log.contains("Finished the update to version 7"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 7);
    }

    // A journal that cannot be written whole (a full disk; here a limit on the size of the
    // files the launcher writes, which the small downloads stay under) moves nothing.
    void aJournalThatCannotBeWritten()
    {
        const QString a = QString(150, 'a'), b = QString(150, 'b');
        writeAll(file("limited.sh"),
                 "#!/bin/sh\ntrap '' XFSZ\nulimit -f 1\nexec " + QByteArray(LV_KELVANE) + "\n");
        QVERIFY(QFile::setPermissions(file("limited.sh"), QFile::ReadOwner | QFile::ExeOwner));
        serve(a, "new a");
        serve(b, "new b");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry(a), entry(b)}}});
        QVERIFY(run(file("limited.sh"))); // its log is cut short too
        QVERIFY(!QFile::exists(file(a)));
        QVERIFY(!QFile::exists(file(b)));
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 0);
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(started());
    }

    // A lock no launcher holds any more (killed, or a power cut left it empty or half
    // written) keeps no later launcher from updating and starting the program.
    void aLockWhoseHolderIsGone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("half written") << QByteArray("4");
        QTest::newRow("a process gone") << QByteArray("999999\nKelvane\n");
    }
    void aLockWhoseHolderIsGone()
    {
        QFETCH(QByteArray, content);
        writeAll(file("kelvane.lock"), content);
        QFile lock(file("kelvane.lock"));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        lock.close();
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        QVERIFY(run());
        QVERIFY2(!log.contains("Another Kelvane"), qPrintable(log));
        QVERIFY(started());
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
    }

    // The program replaced by an update still runs: the new file takes the old one's mode,
    // and a program that is new with the update is made executable.
    void anExecutableKeepsItsMode_data()
    {
        QTest::addColumn<bool>("replaces");
        QTest::newRow("replaced") << true;
        QTest::newRow("new") << false;
    }
    void anExecutableKeepsItsMode()
    {
        QFETCH(bool, replaces);
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ExeUser;
        if (replaces)
            QVERIFY(QFile::setPermissions(file("LumoraVexa"), mode));
        else
            QVERIFY(QFile::remove(file("LumoraVexa")));
        serve("LumoraVexa", "#!/bin/sh\necho new > started.txt\n");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("LumoraVexa")}}});
        QVERIFY(run());
        QVERIFY2(log.contains("All_upgraded."), qPrintable(log));
        QVERIFY2(!log.contains("Cannot start"), qPrintable(log));
        QCOMPARE(readAll(file("started.txt")), QByteArray("new\n"));
        if (replaces) {
            QCOMPARE(QFile::permissions(file("LumoraVexa")), mode);
            QVERIFY(readAll(file("LumoraVexa.kelvane-old")).contains("pwd > started.txt"));
        } else {
            QVERIFY(QFile::permissions(file("LumoraVexa")) & QFile::ExeOwner);
        }
    }

    // What an unbounded reply would fill memory with: a list or a download of 1 GiB of zeros
    // sent as about 1 MB of gzip. The launcher asks for bodies as they are and takes the
    // compressed bytes for what they are (no JSON; no match for the sha256).
    void aGzipBombFillsNoMemory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        QTest::newRow("list") << "/getvs/rividavo.php"
                              << "not valid JSON";
        QTest::newRow("download") << "/files/core.dll"
                                  << "Checksum mismatch for core.dll";
    }
    void aGzipBombFillsNoMemory()
    {
        // Inflated whole, the body takes a gigabyte; read under the cap, a launcher stays under
        // 100 MB, or 400 MB with the sanitizers' shadow memory and quarantine on top.
#ifdef __SANITIZE_ADDRESS__
        const qint64 bombBoundKb = 400 * 1024;
#else
        const qint64 bombBoundKb = 100 * 1024;
#endif
        QFETCH(QString, path);
        QFETCH(QString, logged);
        static const QByteArray bomb = gzipBomb(qint64(1) << 30);
        setList({{"vs", 7},
                 {"updateary", QJsonArray{entry("core.dll", {{"sha256", sha256Of("new core")}})}}});
        sim.canned(path, bomb, 1, 0, 1, 200, -1, {{"Content-Encoding", "gzip"}});
        QVERIFY(run());
        QVERIFY2(peakKb > 0 && peakKb < bombBoundKb, qPrintable(QString::number(peakKb)));
        QVERIFY2(log.contains(logged), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QVERIFY(started());
    }

    // A download larger than the cap (1 MiB in this launcher) fails, checksum or not.
    void aDownloadOverTheCapFails()
    {
        serve("core.dll", QByteArray((1 << 20) + 1, 'b'));
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        QVERIFY(run(LV_KELVANE_SHORTLIMITS));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QVERIFY2(log.contains("Download of core.dll failed (UnknownContentError)"),
                 qPrintable(log));
        QVERIFY(!log.contains("All_upgraded."));
        QVERIFY(started());
    }

    // A server that keeps sending a byte now and then never trips the inactivity timeout; the
    // total limit (3 s in this launcher) still ends the wait and the installed program starts.
    void aSlowDripAgainstTheTotalLimit_data()
    {
        QTest::addColumn<QString>("drips");
        QTest::addColumn<QString>("logged");
        QTest::newRow("list") << "/getvs/rividavo.php"
                              << "not in 3 s";
        QTest::newRow("download") << "/files/core.dll"
                                  << "took over 3 s";
    }
    void aSlowDripAgainstTheTotalLimit()
    {
        QFETCH(QString, drips);
        QFETCH(QString, logged);
        const QByteArray list =
            QJsonDocument(QJsonObject{{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}})
                .toJson(QJsonDocument::Compact);
        // At 700 ms a byte, the 100 bytes for the download row take about 70 s. The list row drips
        // a valid list, so only its slowness can be the reason for giving up.
        const QByteArray body = drips.startsWith("/files") ? QByteArray(100, 'n') : list;
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        // One byte every 700 ms: a minute or more in all.
        sim.canned(drips, body, body.size(), 0, 1, 200, -1, {}, 700);
        // The 40 s allowed here are well above the 3 s limit and well below the length of the
        // drip, so a launcher without a total limit makes run() return false.
        QVERIFY2(run(LV_KELVANE_SHORTLIMITS, 40000), "the launcher waited for the whole drip");
        QVERIFY2(log.contains(logged), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QVERIFY(started());
    }

    // lumora-signlist fails when the signature is not written.
    void signlistFailsWhenItCannotWrite_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("disk full") << "/dev/full";
        // A placeholder, because the rows are built before init() has made the directory for the
        // test.
        QTest::newRow("a folder") << "FOLDER";
    }
    void signlistFailsWhenItCannotWrite()
    {
        QFETCH(QString, target);
        if (target == "FOLDER")
            target = dir->path();
        // Writing to this device fails as on a full disk, but not every system has it.
        if (target == "/dev/full" && !QFileInfo("/dev/full").isWritable())
            QSKIP("no /dev/full here");
        writeAll(file("list.json"), "{\"vs\":7}");
        QProcess p;
        p.start(LV_SIGNLIST, {"sign", LV_TEST_KEY, file("list.json"), target});
        QVERIFY(p.waitForFinished());
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("cannot write"));
        // The counterpart with the same key and list: without a target the signature goes to the
        // list's path plus .sig. Its success shows that the failure above came from the target.
        p.start(LV_SIGNLIST, {"sign", LV_TEST_KEY, file("list.json")});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!readAll(file("list.json.sig")).trimmed().isEmpty());
    }

    void unreachableServer()
    {
        // Replaces the settings from init() with a host other than the simulator's; version and
        // program stay the same.
        writeAll(file("lm.ini"),
                 "[ALL]\nurl=http://127.0.0.38:12080/getvs/rividavo.php\nvs=6\nname=LumoraVexa\n");
        QVERIFY(run());
        QVERIFY(log.contains("Net worker Check is not passed."));
        QVERIFY(started());
    }

    void noSettingsFile()
    {
        // Without lm.ini the launcher has neither an address nor a program name; it still has to
        // end by itself and say why nothing was started.
        QFile::remove(file("lm.ini"));
        QVERIFY(run());
        QVERIFY(!started());
        QVERIFY(log.contains("No program to start"));
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("plain") << "LumoraVexa.exe" << true;
        QTest::newRow("dots inside") << "lib.so.5" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("hidden parent") << "a..b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("drive") << "C:x" << false;
        QTest::newRow("trailing dot") << "core.dll." << false;
        QTest::newRow("trailing space") << "core.dll " << false;
        QTest::newRow("device") << "com1" << false;
        QTest::newRow("device with extension") << "Aux.txt" << false;
        QTest::newRow("device-like") << "console.txt" << true;
        QTest::newRow("control character") << QString("a\tb") << false;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainFileName(name), plain);
    }
};

// Creates an application object without a user interface, so the tests need no display, yet
// qWait() and the QTRY macros have an event loop to run.
QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
