// The settings page's backup and restore buttons, against the device simulator.
#include "fleet/backupdoc.h"
#include "support/tonefiles.h"
#include "support/windowfixture.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QtTest>

namespace
{

// A file that cannot be opened or parsed gives an empty object here, so it is the caller's
// comparisons that fail, not this helper.
QJsonObject readJson(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A backup of a device with one plan whose task plays "bell".
QJsonObject morningBackup()
{
    DeviceSnapshot s;
    s.config = {{"isopenws", "0"}, {"fenqu6", "111111"}};
    s.plans = {SimControl::defaultPlan(), QJsonObject{{"id", 2},
                                                      {"name", "早操"},
                                                      {"status", 1},
                                                      {"startdate", "2024-09-01"},
                                                      {"enddate", "2025-07-01"}}};
    // plantid 2 ties the task to the plan with id 2 above, which is why the restore reports it as
    // "create task 早操/上课铃". Its files entry must equal the base64name in s.files, not the readable
    // name.
    s.tasks = {QJsonObject{{"id", 1},
                           {"plantid", 2},
                           {"name", "上课铃"},
                           {"playmode", 1},
                           {"starttime", "08:00:00"},
                           {"endtime", "08:05:00"},
                           {"task_status", 1},
                           {"mask", "1111100"},
                           {"fenqu", "110000"},
                           {"files", "YmVsbA==.mp3"}}};
    s.files = {QJsonObject{{"utf8name", "bell"}, {"base64name", "YmVsbA==.mp3"}}};
    // "elsewhere" is not the simulator's address, so every restore in these tests is onto a device
    // other than the one the backup names.
    return buildBackup(s, "elsewhere", QDateTime::currentDateTime());
}

} // namespace

// Drives the settings page through its buttons and checks both the boxes shown and the simulator's
// state. Qt Test runs init() before and cleanup() after each test, so each starts with a reset
// device and ends without a window. Answers to dialogs are queued in f.prompts before the click
// that needs them; the work then goes on in the event loop, so tests wait for a box before they
// look at results.
class TestFleetWindow : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.110"};

    static bool writeJson(const QString &path, const QJsonObject &doc)
    {
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(doc).toJson()) > 0;
    }

    // A plan of the device's own beside its default one, for the school year.
    void addPlan(const QString &name, int status)
    {
        // The present list is read, extended and written back whole, so the default plan stays
        // first. The id is fixed at 2, so this suits one call per test on a freshly reset device.
        QJsonArray plans = f.sim->state().value("plans").toArray();
        plans.append(QJsonObject{{"id", 2},
                                 {"name", name},
                                 {"status", status},
                                 {"startdate", "2024-09-01"},
                                 {"enddate", "2025-07-01"}});
        f.sim->setState({{"plans", plans}});
    }

private slots:
    // A failure here makes Qt Test skip all the tests, since none can run without the simulator.
    void initTestCase() { QVERIFY(f.sim->started()); }
    void init()
    {
        f.reset();
        f.sim->resetDevice();
    }
    void cleanup() { f.window.reset(); }

    void backupWritesTheFileChosen()
    {
        // Status 0, unlike the plans with status 1 elsewhere: the backup is expected to hold such
        // a plan too.
        addPlan("早操", 0);
        QVERIFY(f.openWithDevice());
        const QString path = f.dir->file("device.json");
        f.prompts.nextFileNames << path;
        f.click("pushButton_backup");
        // The box marks the end of the backup, so the file is read only after it.
        QTRY_VERIFY_WITH_TIMEOUT(!f.prompts.shown.isEmpty(), 10000);
        QCOMPARE(f.prompts.shown.last().title, QString("返回信息"));
        QVERIFY2(f.prompts.texts().last().startsWith("备份完成：" + path),
                 qPrintable(f.prompts.texts().last()));
        const QJsonObject doc = readJson(path);
        QCOMPARE(backupProblem(doc), QString());
        // Index 1 because the device lists its default plan first and the added one after it.
        QCOMPARE(doc.value("plans").toArray()[1].toObject().value("name").toString(),
                 QString("早操"));
        QCOMPARE(doc.value("device").toObject().value("host").toString(),
                 QString("127.0.0.110:12080"));
    }

    void restoreShowsWhatWasDone()
    {
        QVERIFY(f.openWithDevice());
        const QString path = f.dir->file("morning.json");
        QVERIFY(writeJson(path, morningBackup()));
        QVERIFY(makeToneMp3(f.dir->file("bell.mp3"))); // beside the backup: uploaded
        const int planLists = f.sim->requestsTo("/user/list_plant").size();
        f.prompts.nextFileNames << path;
        f.prompts.nextAnswers << true;
        f.click("pushButton_restore");
        // Two boxes are due: the question, answered yes from nextAnswers, and then the report.
        QTRY_VERIFY_WITH_TIMEOUT(f.prompts.shown.size() == 2, 15000);
        const QString asked = f.prompts.texts().first();
        // The warning about another device is absent although the backup names "elsewhere": after
        // the reset this device has no plan added by the test. restoreAsksFirst covers the
        // opposite case.
        QVERIFY2(asked.contains("create plan 早操") && !asked.contains("不是备份所来自的设备"),
                 qPrintable(asked));
        QVERIFY2(asked.startsWith("设备：127.0.0.110:12080\n"), qPrintable(asked)); // which one
        const QString text = f.prompts.texts().last();
        QVERIFY2(text.startsWith("恢复完成"), qPrintable(text));
        QVERIFY2(text.contains("create plan 早操") && text.contains("upload file bell") &&
                     text.contains("create task 早操/上课铃"),
                 qPrintable(text));
        const QJsonObject state = f.sim->state();
        // The default plan is in both the backup and the device and is not doubled: 1 on the
        // device plus 早操 makes 2.
        QCOMPARE(state.value("plans").toArray().size(), 2);
        QCOMPARE(state.value("tasks").toArray()[0].toObject().value("files").toString(),
                 QString("YmVsbA==.mp3"));
        QCOMPARE(state.value("files").toArray().size(), 1);
        QVERIFY(f.waitForRequests("/user/list_plant", planLists + 1)); // the page catches up
    }

    // The window went over to another device while the restore was being prepared: the
    // restore is for the device it was asked on, so nothing is sent to either.
    void restoreRefusedAfterADeviceChange()
    {
        QVERIFY(f.openWithDevice());
        const QString path = f.dir->file("morning.json");
        QVERIFY(writeJson(path, morningBackup()));
        f.prompts.nextFileNames << path;
        f.prompts.nextAnswers << true;
        f.click("pushButton_restore");
        // The address changes straight after the click, with no wait between, so the restore is
        // still being prepared when the window moves to the other device.
        f.child<QLineEdit>("lineEdit_lm_ip")->setText("127.0.0.111");
        f.click("pushButton_lm_sv_ip");
        // (Nothing answers at the new address: its plan list fails with a box of its own.)
        const QString refused =
            QStringLiteral("恢复已取消：窗口已换到另一台设备，127.0.0.110:12080 未做任何修改");
        // Searched for among all boxes, not by position, because the failed plan list may put its
        // box before or after this one.
        QTRY_VERIFY_WITH_TIMEOUT(f.prompts.texts().contains(refused), 15000);
        QCOMPARE(f.prompts.texts()[0], QString("保存成功"));
        QTest::qWait(300);
        // Only the default plan: the pause above gives a wrongly sent change time to arrive.
        QCOMPARE(f.sim->state().value("plans").toArray().size(), 1);
        QCOMPARE(f.prompts.nextAnswers.size(), 1); // never asked
    }

    // The operator sees the changes before they are made; "no" sends nothing. A device that
    // is not the backup's and holds a set-up of its own is named in the question.
    void restoreAsksFirst()
    {
        f.sim->setState({{"config", QJsonObject{{"sn", "LV-SIM-000999"}}}});
        // The backup's plan also has id 2 but another name, and the question must still offer to
        // create 早操.
        addPlan("礼堂", 1);
        QVERIFY(f.openWithDevice());
        const QString path = f.dir->file("morning.json");
        QVERIFY(writeJson(path, morningBackup()));
        // Forgets the requests made by opening the window, so the loop below judges only those
        // made since.
        f.sim->clear();
        // One name for each click, so the second click is not refused merely for want of a file.
        f.prompts.nextFileNames << path << path;
        f.click("pushButton_restore");
        f.click("pushButton_restore"); // while the first one is being prepared
        // Checked without waiting: the second click is refused at once, before the first one's
        // question. value(0) gives an empty string if no box was shown, so the comparison fails
        // cleanly.
        QCOMPARE(f.prompts.texts().value(0), QString("恢复正在进行，请等它结束"));
        QTRY_VERIFY_WITH_TIMEOUT(f.prompts.shown.size() == 2, 15000);
        const QString asked = f.prompts.texts()[1];
        QVERIFY2(asked.contains("不是备份所来自的设备") && asked.contains("LV-SIM-000999") &&
                     asked.contains("create plan 早操"),
                 qPrintable(asked));
        QTest::qWait(300);
        // Preparing a restore may only read. No answer is queued, so the question counts as "no",
        // and a request to any other path would mean the device was changed.
        const QStringList reads{"/user/get_config", "/user/list_plant", "/user/list_alltask",
                                "/user/listfile"};
        for (const QJsonValue &r : f.sim->requests())
            QVERIFY2(reads.contains(r.toObject().value("path").toString()),
                     qPrintable(r.toObject().value("path").toString()));
        f.sim->setState({{"config", QJsonObject{{"sn", "LV-SIM-000001"}}}});
    }

    void restoreRefusesWhatIsNoBackup()
    {
        QVERIFY(f.openWithDevice());
        const QString path = f.dir->file("other.json");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Valid JSON with a plausible key, so it is the missing format mark that gets it refused.
        out.write("{\"plans\": []}");
        out.close();
        f.sim->clear();
        f.prompts.nextFileNames << path;
        f.click("pushButton_restore");
        QCOMPARE(f.prompts.texts().size(), 1);
        // Takes all that follows the first ": ". The prefix "恢复失败：" has a full-width colon and
        // does not match, while the later ": " inside the reason is kept.
        QCOMPARE(f.prompts.texts()[0].section(": ", 1),
                 QString("not a LumoraVexa device backup (no \"format\": "
                         "\"lumoravexa-device-backup\")"));
        QVERIFY(f.prompts.texts()[0].startsWith("恢复失败：" + path));
        QTest::qWait(200);
        QCOMPARE(f.sim->requests().size(), 0);
    }

    void nothingWithoutAnAddressOrAFile()
    {
        QVERIFY(f.open()); // no device address stored
        QTest::qWait(100);
        f.prompts.shown.clear(); // the start-up plan list could not be asked for
        f.prompts.nextFileNames << f.dir->file("x.json");
        f.click("pushButton_backup");
        QCOMPARE(f.prompts.texts(), QStringList{"请先设置设备IP地址"});
        QCOMPARE(f.prompts.nextFileNames.size(), 1); // no dialog was opened
        f.window.reset();
        // A new recorder also drops x.json, still queued from above; otherwise it would answer the
        // next file dialog instead of leaving it cancelled.
        f.prompts = Prompts::Recorder();
        QVERIFY(f.openWithDevice());
        f.sim->clear();
        f.click("pushButton_restore"); // the dialog is cancelled
        f.click("pushButton_backup");
        QTest::qWait(200);
        QVERIFY(f.prompts.shown.isEmpty());
        QCOMPARE(f.sim->requests().size(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFleetWindow)
#include "tst_fleetwindow.moc"
