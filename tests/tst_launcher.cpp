// Kelvane as a process in a working directory of its own, updating from the simulator.
#include "launcher/versionlist.h"
#include "listsigning.h"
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
        QCOMPARE(readAll(file("core.dll")), QByteArray("new core"));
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
        const QJsonObject list{{"vs", 7}, {"updateary", QJsonArray{entry("core.dll")}}};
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
