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

namespace
{

const QString server = "http://127.0.0.39:12080";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QString sha256Of(const QByteArray &bytes)
{
    return QString(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject entry(const QString &filename, const QJsonObject &extra = {})
{
    QJsonObject e{{"url", server + "/files/" + QString(filename).replace('/', '_')},
                  {"path", "./"},
                  {"filename", filename}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT
    SimProcess sim{"127.0.0.39"};
    std::unique_ptr<QTemporaryDir> dir;
    QString log;
    qint64 elapsed = 0;

    QString file(const QString &name) const { return dir->filePath(name); }
    bool started() const { return QFile::exists(file("started.txt")); }

    // Runs the launcher to its end in the working directory.
    bool run(const QString &program = LV_KELVANE, int waitMs = 20000)
    {
        QProcess p;
        p.setWorkingDirectory(dir->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        showDebugLines(&env, "lumora.launcher"); // its steps are what the tests read
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program, QStringList());
        const bool ended = p.waitForFinished(waitMs);
        elapsed = t.elapsed();
        log = QString::fromUtf8(p.readAllStandardError());
        QTest::qWait(300); // the stand-in program leaves its mark
        return ended;
    }
    void setList(const QJsonObject &list) { sim.setState({{"launcher", list}}); }
    void serve(const QString &name, const QByteArray &bytes)
    {
        sim.setState({{"downloads", QJsonObject{{name, QString::fromLatin1(bytes.toBase64())}}}});
    }

private slots:
    void initTestCase() { QVERIFY(sim.started()); }
    void init()
    {
        sim.clear();
        dir = std::make_unique<QTemporaryDir>();
        writeAll(file("lm.ini"),
                 "[ALL]\nurl=" + server.toUtf8() + "/getvs/rividavo.php\nvs=6\nname=LumoraVexa\n");
        writeAll(file("LumoraVexa"), "#!/bin/sh\npwd > started.txt\n");
        QFile::setPermissions(file("LumoraVexa"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeAll(file("core.dll"), "old core");
        writeAll(file("data.bin"), "old data");
    }

    void sameVersionStartsWithoutDownloading()
    {
        setList({{"vs", 6}, {"updateary", QJsonArray{entry("core.dll")}}});
        QVERIFY(run());
        QVERIFY(started());
        QCOMPARE(readAll(file("started.txt")).trimmed(),
                 QDir(dir->path()).canonicalPath().toUtf8());
        QVERIFY(sim.requestsTo("/files/core.dll").isEmpty());
        QVERIFY(log.contains("Net worker Checking  passed."));
        QVERIFY(elapsed >= 1900);
        // A launcher without a key says so, once, with the reason.
        QCOMPARE(log.count("update lists are read unsigned: "), 1);
    }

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
        QTest::newRow("parent") << "../x";
        QTest::newRow("absolute") << "/tmp/lv-launcher-x";
        QTest::newRow("subfolder") << "a/b";
        QTest::newRow("empty") << "";
    }
    void hostileNamesAreRefused()
    {
        QFETCH(QString, name);
        QFile::remove("/tmp/lv-launcher-x");
        const QString outside = QFileInfo(dir->path() + "/../x").absoluteFilePath();
        QFile::remove(outside);
        serve(QString(name).replace('/', '_'), "hostile");
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry(name), entry("core.dll")}}});
        QVERIFY(run());
        QVERIFY(log.contains("Refused entry"));
        QVERIFY(!QFile::exists("/tmp/lv-launcher-x"));
        QVERIFY(!QFileInfo(outside).isFile()); // a folder of that name may belong to others
        QVERIFY(!QFile::exists(file("a/b")));
        // The files are installed together or not at all: the list is refused as a whole.
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QVERIFY(sim.requestsTo("/files/core.dll").isEmpty());
        QVERIFY(started());
    }

    void failedDownloadsKeepTheInstalledFiles()
    {
        sim.canned("/files/core.dll", "new core, but cut short", 1, 0, 1, 200, 5);
        serve("data.bin", "tampered");
        setList({{"vs", 7},
                 {"updateary", QJsonArray{entry("core.dll"),
                                          entry("data.bin", {{"sha256", QString(64, '0')}})}}});
        QVERIFY(run());
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));
        QVERIFY(log.contains("Download of core.dll failed"));
        QVERIFY(log.contains("Checksum mismatch for data.bin"));
        QVERIFY(!log.contains("All_upgraded."));
        QVERIFY(started());
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 5); // no leftovers
    }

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
        sim.canned(stalls, "never", 1, 60000);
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
        QTest::newRow("redirect to the file")
            << 302 << QByteArray("moved") << "/files/elsewhere.dll"
            << "" << QByteArray("moved core");
        QTest::newRow("empty body") << 200 << QByteArray() << ""
                                    << "" << QByteArray("old core");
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
        setList({{"vs", 7},
                 {"updateary",
                  QJsonArray{entry("core.dll",
                                   md5.isEmpty() ? QJsonObject() : QJsonObject{{"md5", md5}})}}});
        QVERIFY(run());
        QCOMPARE(readAll(file("core.dll")), after);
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
        const QByteArray key = signer == "right" || signer == "tampered" ? right
                               : signer == "wrong" ? makeSigningKeys().privatePem
                                                   : QByteArray();
        sim.setState({{"signingKey", QString::fromUtf8(key)}});
        serve("core.dll", "new core");
        const QJsonObject list{
            {"vs", 7},
            {"updateary", QJsonArray{entry("core.dll", {{"sha256", sha256Of("new core")}})}}};
        setList(list);
        if (signer == "tampered") {
            const QByteArray bytes = QJsonDocument(list).toJson(QJsonDocument::Compact);
            sim.canned("/getvs/rividavo.php", bytes);
            sim.canned("/getvs/rividavo.php.sig",
                       signList(right, QByteArray(bytes).replace("\"vs\":7", "\"vs\":8")));
        }
        QVERIFY(run(LV_KELVANE_TESTKEY));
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
        QTest::newRow("a malformed sha256") << 7 << 0 << "short"
                                            << "refused"
                                            << "the entry for \"data.bin\" has no sha256";
        QTest::newRow("an older list replayed")
            << 5 << 0 << "sha256"
            << "refused"
            << "version 5 is older than the installed version 6";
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
        if (failure == "cut")
            sim.canned("/files/data.bin", "new data, but cut short", 1, 300, 1, 200, 5);
        else if (failure == "404")
            sim.canned("/files/data.bin", "gone", 1, 300, 1, 404);
        else
            serve("data.bin", "tampered");
        if (failure == "checksum")
            dataSum = {{"sha256", sha256Of("new data")}};
        setList(
            {{"vs", 7}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin", dataSum)}}});
        QVERIFY(run());
        QVERIFY2(log.contains("Update incomplete"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));
        QVERIFY(started());
        QCOMPARE(QDir(dir->path()).entryList({"*.kelvane-part"}, QDir::Files), QStringList());
    }

    // A launcher ended while downloading leaves the old install whole; the next start removes
    // what it left and updates.
    void aLauncherKilledMidUpdate()
    {
        serve("core.dll", "new core");
        sim.canned("/files/data.bin", "new data", 8, 0, 1, 200, -1, {}, 2000);
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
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
        p.kill();
        QVERIFY(p.waitForFinished());
        QCOMPARE(readAll(file("core.dll")), QByteArray("old core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("old data"));

        serve("data.bin", "new data");
        QVERIFY(run());
        QVERIFY2(log.contains("Removed core.dll.kelvane-part"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("new data"));
        QCOMPARE(QDir(dir->path()).entryList({"*.kelvane-part"}, QDir::Files), QStringList());
    }

    // A launcher ended while moving the checked files into place: the next start finishes the
    // moves before anything else.
    void anUpdateUnderWayIsFinished()
    {
        writeAll(file("core.dll.kelvane-part"), "new core");
        writeAll(file("kelvane-update.json"), "{\"vs\":7,\"files\":[\"data.bin\",\"core.dll\"]}");
        writeAll(file("data.bin"), "new data"); // moved before the launcher ended
        setList({{"vs", 6}, {"updateary", QJsonArray{entry("core.dll"), entry("data.bin")}}});
        QVERIFY(run());
        QVERIFY2(log.contains("Finished the update to version 7"), qPrintable(log));
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
        QCOMPARE(readAll(file("data.bin")), QByteArray("new data"));
        QVERIFY(!QFile::exists(file("kelvane-update.json")));
        QCOMPARE(UpdateSet::recordedVersion(QDir(dir->path())), 7);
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
        const QByteArray body = drips.startsWith("/files") ? QByteArray(100, 'n') : list;
        serve("core.dll", "new core");
        setList({{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}});
        // One byte every 700 ms: a minute or more in all.
        sim.canned(drips, body, body.size(), 0, 1, 200, -1, {}, 700);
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
        QTest::newRow("a folder") << "FOLDER";
    }
    void signlistFailsWhenItCannotWrite()
    {
        QFETCH(QString, target);
        if (target == "FOLDER")
            target = dir->path();
        if (target == "/dev/full" && !QFileInfo("/dev/full").isWritable())
            QSKIP("no /dev/full here");
        writeAll(file("list.json"), "{\"vs\":7}");
        QProcess p;
        p.start(LV_SIGNLIST, {"sign", LV_TEST_KEY, file("list.json"), target});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("cannot write"));
        p.start(LV_SIGNLIST, {"sign", LV_TEST_KEY, file("list.json")});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!readAll(file("list.json.sig")).trimmed().isEmpty());
    }

    void unreachableServer()
    {
        writeAll(file("lm.ini"),
                 "[ALL]\nurl=http://127.0.0.38:12080/getvs/rividavo.php\nvs=6\nname=LumoraVexa\n");
        QVERIFY(run());
        QVERIFY(log.contains("Net worker Check is not passed."));
        QVERIFY(started());
    }

    void noSettingsFile()
    {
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
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainFileName(name), plain);
    }
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
