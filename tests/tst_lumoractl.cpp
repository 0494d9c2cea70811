// lumoractl against several device simulators on their own addresses, one of them not running.
#include "fleet/restoreplan.h"
#include "support/privatenetwork.h"
#include "support/simprocess.h"
#include "support/tonefiles.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace
{

const QString down = "127.0.0.103"; // nothing listens there

// What one finished run left behind. A code of -1 stands for a run that did not exit normally, so
// it matches none of the expected codes 0, 1 and 2. Output that is not JSON parses to an empty
// object, so the checks on its fields fail instead of crashing. The tests index device() in the
// order in which the hosts were given.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
    QJsonObject device(int i) const { return json().value("devices").toArray()[i].toObject(); }
};

// Runs the built program and blocks until it ends, for two minutes at most. The two streams are
// kept apart because json() parses standard output alone, and several tests check that notes and
// errors go to standard error. Tests that must act during a run, such as stopSignals, drive their
// own QProcess instead.
Run lumoractl(const QStringList &args)
{
    QProcess p;
    p.start(LV_LUMORACTL, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// A request to the device API as any client would send it, for setting a device up.
QJsonObject api(const QString &address, const QString &endpoint,
                const QList<QPair<QString, QByteArray>> &parts, const QString &file = QString())
{
    // A new connection for each request, straight to the simulator and not through lumoractl, so
    // that a device can be set up independently of the program under test.
    httplib::Client c(address.toStdString(), 12080);
    httplib::MultipartFormDataItems items;
    for (const auto &p : parts)
        items.push_back({p.first.toStdString(), p.second.toStdString(), "", ""});
    // With a file name given, the contents go in as one more part after the plain ones, carrying
    // the bare file name without its folder.
    if (!file.isEmpty()) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        items.push_back({"file", f.readAll().toStdString(),
                         QFileInfo(file).fileName().toStdString(), "audio/mpeg"});
    }
    // Without a reply the result is an empty object, and the HTTP status is not looked at. The
    // callers here drop the result, so a set-up step that went wrong shows only in the checks that
    // follow it.
    const auto r = c.Post(("/" + endpoint).toStdString().c_str(), items);
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
}

// The paths stay in the order of the simulator's request log. pruneComesLast relies on this, as it
// compares positions in the list to tell which request came first.
QStringList paths(const SimProcess &sim)
{
    QStringList out;
    for (const QJsonValue &r : sim.requests())
        out << r.toObject().value("path").toString();
    return out;
}

// Adds a task the way the window does: weekdays, zones 1 and 2, ending at 23:00.
void addTask(const QString &address, const QByteArray &plan, const QByteArray &name,
             const QByteArray &start, const QByteArray &files)
{
    // Only the plan, name, start and files vary, so two tasks made with the same four values have
    // the same content. pruneComesLast uses this to put a task on the device that the backup holds
    // as well.
    api(address, "user/add_task",
        {{"plantid", plan},
         {"playmode", "1"},
         {"starttime", start},
         {"endtime", "23:00:00"},
         {"files", files},
         {"name", name},
         {"mask", "1111100"},
         {"fenqu", "110000"}});
}

// Reduces a list of steps from the report to their readable texts. The done, notDone, wouldDo and
// refused lists all have this form, so one helper serves them all.
QStringList actions(const QJsonArray &steps)
{
    QStringList out;
    for (const QJsonValue &s : steps)
        out << s.toObject().value("text").toString();
    return out;
}

// A file that cannot be read or parsed gives an empty object, not an error.
QJsonObject readJson(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// Qt Test runs the slots in the order they are declared, after initTestCase, and the simulators
// live through all of them. Device a is filled once and keeps its set-up, since the backup made
// from it is what most tests restore. The others are written to, so a test that needs a known
// state calls resetDevice() first, and one that counts or indexes requests calls clear() just
// before its run.
class TestLumoractl : public QObject
{
    Q_OBJECT
    std::unique_ptr<SimProcess> a, b, c, e;
    // Holds the audio, backups and host lists the tests write, and is deleted together with the
    // test object.
    QTemporaryDir dir;
    QString music;  // bell.mp3 and chime.mp3
    QString backup; // device A's backup

    // Builds a path inside the temporary folder without creating anything there. A name with a
    // subfolder, such as other/一.mp3, needs that folder made first.
    QString file(const QString &name) const { return dir.filePath(name); }

    // Device A through its API: settings, two plans with tasks, an alarm task, two files.
    void fillA()
    {
        // The order of the calls matters, because later ones refer to plans and tasks by the ids
        // the fresh simulator hands out. The totals, three plans, four tasks and two files, are
        // what statusOverAll expects.
        const QString at = a->address();
        api(at, "user/uploadfile", {{"PostV1", "1"}}, music + "/bell.mp3");
        api(at, "user/uploadfile", {{"PostV1", "1"}}, music + "/chime.mp3");
        // A fresh device already has plan 1, so 早操 becomes plan 2 and 晚自习 plan 3. The date change,
        // the disabling and the tasks below use these numbers.
        api(at, "user/add_plant", {{"platname", "早操"}});
        api(at, "user/add_plant", {{"platname", "晚自习"}});
        api(at, "user/edit_plantdate",
            {{"platid", "2"}, {"startdate", "2024-9-1"}, {"enddate", "2025-7-1"}});
        api(at, "user/disable_plant", {{"platid", "3"}});
        // These are the names by which the tasks refer to the two uploaded files. A task that
        // plays several files joins them with a bar, as 广播操 does.
        const QByteArray bell = "YmVsbA==.mp3", chime = "Y2hpbWU=.mp3";
        addTask(at, "1", "默认铃", "07:00:00", bell);
        addTask(at, "2", "上课铃", "08:00:00", bell);
        addTask(at, "2", "广播操", "09:30:00", bell + "|" + chime);
        addTask(at, "3", "放学", "21:00:00", chime);
        // Tasks are numbered in the order they were added, so 4 is 放学, which gets disabled, and
        // the alarm task 2 below is 上课铃. Adding a task earlier in the list would shift both.
        api(at, "user/edit_task", {{"id", "4"}, {"task_status", "0"}});
        api(at, "user/save_waringid", {{"id", "2"}});
        // refusedSettingDoesNotStopTheRest depends on this value: it expects the restore to try
        // exactly "isopenws = 0".
        api(at, "user/save_isopenws", {{"isopenws", "0"}});
        api(at, "user/save_fuwuip", {{"fuwuip", "relay.school.example"}});
        api(at, "user/save_fenqu6", {{"fenqu6", "101010"}});
        api(at, "user/set_amixer", {{"numid", "1"}, {"value", "40"}});
    }

private slots:
    void initTestCase()
    {
        a = std::make_unique<SimProcess>("127.0.0.100");
        b = std::make_unique<SimProcess>("127.0.0.101");
        c = std::make_unique<SimProcess>("127.0.0.102");
        e = std::make_unique<SimProcess>("127.0.0.104");
        // Checked before anything else, since the set-up below and every later test talk to these
        // processes. When initTestCase fails, Qt Test runs none of the other tests.
        QVERIFY(a->started() && b->started() && c->started() && e->started());
        music = file("music");
        QDir().mkpath(music);
        QVERIFY(makeToneMp3(music + "/bell.mp3", 1, 660));
        QVERIFY(makeToneMp3(music + "/chime.mp3", 1, 880));
        // Needs both the running simulator and the two audio files, because it uploads them.
        fillA();
        backup = file("a.json");
        // The backup is made by the program itself, so a broken backup verb stops the whole suite
        // here and not in some later restore.
        const Run r = lumoractl({"backup", a->address(), "-o", backup});
        QVERIFY2(r.code == 0, r.out + r.err);
    }

    void statusOverAll()
    {
        // Drops the requests left from the set-up and the backup, so that index 0 below is the
        // first request this status run sent.
        a->clear();
        const QStringList hosts{a->address(), b->address(), c->address(), down};
        Run r = lumoractl(QStringList{"--json", "status"} + hosts);
        // One unreachable device is enough for exit code 1 and an overall ok of false, while the
        // three others are still reported in full.
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json().value("verb").toString(), QString("status"));
        QCOMPARE(r.json().value("ok").toBool(), false);
        const QJsonObject first = r.device(0);
        QCOMPARE(first.value("host").toString(), QString("127.0.0.100:12080"));
        QVERIFY(first.value("ok").toBool());
        QCOMPARE(first.value("plans").toInt(), 3);
        QCOMPARE(first.value("tasks").toInt(), 4);
        QCOMPARE(first.value("files").toInt(), 2);
        QCOMPARE(first.value("sn").toString(), QString("LV-SIM-000001"));
        QCOMPARE(first.value("vs_code").toString(), QString("5"));
        // The simulator's clock and the program's reading of it are not taken at the same instant,
        // so a few seconds either way are accepted.
        QVERIFY(qAbs(first.value("clockOffsetSeconds").toDouble()) <= 5);
        QVERIFY(r.device(1).value("ok").toBool() && r.device(2).value("ok").toBool());
        const QJsonObject missing = r.device(3);
        QCOMPARE(missing.value("host").toString(), QString("127.0.0.103:12080"));
        QVERIFY(!missing.value("ok").toBool());
        QVERIFY2(missing.value("error").toString().contains("connection refused"),
                 qPrintable(missing.value("error").toString()));

        // The window's reading requests, byte for byte the same parts.
        QCOMPARE(partsOf(a->requestsTo("/user/get_config")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"CCC", "ccc"}}));
        QCOMPARE(partsOf(a->requestsTo("/user/list_plant")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"PostV1", "1"}}));
        QCOMPARE(partsOf(a->requestsTo("/user/list_alltask")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"id", "0"}}));
        QCOMPARE(partsOf(a->requestsTo("/user/listfile")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"PostV1", "1"}}));

        // The same devices from a hosts file, as text: one line per device.
        QFile list(file("hosts"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // A comment line, a comment behind the last host and an empty line are all to be ignored,
        // so the file still names exactly four hosts and the text output has four lines.
        list.write("# the school\n" + hosts.join("\n").toUtf8() + "  # the lab\n\n");
        list.close();
        r = lumoractl({"status", "--hosts", list.fileName()});
        QCOMPARE(r.code, 1);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("127.0.0.100:12080  ok"));
        QVERIFY(lines[3].contains("FAILED"));
        QVERIFY(r.err.isEmpty()); // progress only on a terminal
    }

    // One device written three ways is restored once and its clock set once: the second and
    // third jobs are refused, naming the first. Its own 127.0.0.1 only in a network namespace
    // of the test's own.
    void oneDeviceWrittenThreeWays()
    {
        RUN_IN_PRIVATE_NETWORK("");
        SimProcess local("127.0.0.1");
        QVERIFY(local.started());
        // An address, a name and the IPv4-mapped IPv6 form in brackets. Comparing the texts would
        // not find them equal; the program has to see that all three lead to one device.
        const QStringList ways{"127.0.0.1", "localhost", "[::ffff:127.0.0.1]"};
        Run r = lumoractl(QStringList{"--json", "restore", backup, "--files", music} + ways);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.device(0).value("ok").toBool(), r.out.constData());
        for (int i : {1, 2}) {
            QVERIFY(!r.device(i).value("ok").toBool());
            QVERIFY2(r.device(i).value("error").toString().startsWith(
                         "the same device as 127.0.0.1:12080"),
                     qPrintable(r.device(i).value("error").toString()));
        }
        QFile doc(backup);
        QVERIFY(doc.open(QIODevice::ReadOnly));
        // This local b hides the simulator of the same name for the rest of the function.
        const QJsonObject b = QJsonDocument::fromJson(doc.readAll()).object();
        QCOMPARE(local.state().value("plans").toArray().size(), b.value("plans").toArray().size());
        // One creation fewer than the backup has plans, because a fresh device already holds plan
        // 1: three plans in the backup make two requests. A second restore slipping through could
        // raise this count, even if the final state looked right.
        QCOMPARE(local.requestsTo("/user/add_plant").size(), b.value("plans").toArray().size() - 1);

        local.clear();
        r = lumoractl(QStringList{"sync-clock"} + ways);
        QCOMPARE(r.code, 1);
        // Counted at the device and not in the report, so a job that was reported as refused but
        // still sent its request would be caught.
        QCOMPARE(local.requestsTo("/user/set_Time").size(), 1);
    }

    // Two addresses with one serial (simulators share theirs) are both restored, and noted.
    void oneSerialAtTwoAddresses()
    {
        // A dry run is enough to get the note, and it leaves b without a set-up for roundTrip,
        // which restores to it next.
        const Run r = lumoractl({"restore", "--dry-run", backup, a->address(), b->address()});
        QVERIFY2(r.out.contains("note: 127.0.0.100:12080, 127.0.0.101:12080 report one serial "
                                "number, LV-SIM-000001"),
                 r.out.constData());
    }

    // Restores A's backup to b, backs b up in turn and compares the two. Both sides go through
    // backupContent first, so the comparison covers what that function returns and not the files
    // byte for byte.
    void roundTrip()
    {
        Run r = lumoractl({"restore", backup, b->address(), "--files", music});
        QVERIFY2(r.code == 0, r.out + r.err);
        r = lumoractl({"backup", b->address(), "-o", file("b.json")});
        QCOMPARE(r.code, 0);
        const QJsonObject fromA = readJson(backup), fromB = readJson(file("b.json"));
        QCOMPARE(fromB.value("plans").toArray().size(), 3);
        QCOMPARE(QJsonDocument(backupContent(fromB)).toJson(),
                 QJsonDocument(backupContent(fromA)).toJson());
        // A second restore finds nothing to change and sends no change.
        b->clear();
        r = lumoractl({"--json", "restore", backup, b->address(), "--files", music});
        QCOMPARE(r.code, 0);
        // An empty done list is the program's own account; the request count below confirms it
        // from the device's side for tasks.
        QCOMPARE(r.device(0).value("done").toArray().size(), 0);
        QCOMPARE(b->requestsTo("/user/add_task").size(), 0);
    }

    // Compares what a dry run announces with what reaches the device: the steps must be listed,
    // yet the request log may hold reading endpoints only.
    void dryRunOnlyReads()
    {
        c->resetDevice();
        const Run r =
            lumoractl({"--json", "restore", backup, c->address(), "--dry-run", "--files", music});
        QVERIFY2(r.code == 0, r.out + r.err);
        const QStringList would = actions(r.device(0).value("wouldDo").toArray());
        // The upload step names the absolute path of the local file it would take, so the report
        // shows which file was found for a name.
        QVERIFY2(
            would.contains("create plan 早操") &&
                would.contains("upload file bell from " + QDir(music).absoluteFilePath("bell.mp3")),
            qPrintable(would.join('\n')));
        const QStringList reads{"/user/get_config", "/user/list_plant", "/user/list_alltask",
                                "/user/listfile"};
        for (const QString &path : paths(*c))
            QVERIFY2(reads.contains(path), qPrintable(path));
        // Just the plan a fresh device starts with. With the backup applied there would be three.
        QCOMPARE(c->state().value("plans").toArray().size(), 1);
    }

    // Without --files the program has no source for the audio the tasks play. It must name the
    // missing files and fail, yet still restore the rest. The second run, given the folder,
    // completes the same device.
    void missingAudioFiles()
    {
        c->resetDevice();
        Run r = lumoractl({"--json", "restore", backup, c->address()});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.device(0).value("missingFiles").toArray(), (QJsonArray{"bell", "chime"}));
        QVERIFY(r.device(0).value("error").toString().contains("bell, chime"));
        QCOMPARE(c->state().value("tasks").toArray().size(), 4); // the rest was restored
        QCOMPARE(c->requestsTo("/user/uploadfile").size(), 0);

        r = lumoractl({"restore", backup, c->address(), "--files", music});
        QVERIFY2(r.code == 0, r.out + r.err);
        QVERIFY(r.out.contains("done: upload file bell"));
        QStringList names;
        for (const QJsonValue &f : c->state().value("files").toArray())
            names << f.toObject().value("utf8name").toString();
        QCOMPARE(names, (QStringList{"bell", "chime"}));
        // The plain part comes first in an upload, so index 1 is the file. Its checksum equals
        // that of the local file, which shows that restore sends audio unchanged, unlike upload
        // with a bitrate.
        const QJsonArray sent = c->requestsTo("/user/uploadfile");
        QCOMPARE(sent[0].toObject().value("parts").toArray()[1].toObject().value("filename"),
                 QJsonValue("bell.mp3"));
        QCOMPARE(sent[0].toObject().value("parts").toArray()[1].toObject().value("md5"),
                 QJsonValue(md5Of(music + "/bell.mp3")));
    }

    void failureHalfway_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A refusal arrives as an ordinary 200 reply with res set to false, and its info text must
        // reach the user. The other row has no body to quote, so the error can only speak of the
        // server.
        QTest::newRow("the device refuses")
            << 200 << QByteArray(R"({"res":false,"info":"存储已满"})")
            << "user/add_task: the device refused: 存储已满";
        QTest::newRow("a server error") << 500 << QByteArray() << "user/add_task: server error";
    }
    void failureHalfway()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        e->resetDevice();
        // Spoils the first task creation. By then the uploads are through, so the run has both
        // finished and unfinished steps to report.
        e->canned("/user/add_task", body, 1, 0, 1, status);
        const Run r =
            lumoractl({"--json", "restore", backup, e->address(), down, "--files", music});
        QCOMPARE(r.code, 1);
        const QJsonObject d = r.device(0);
        QVERIFY2(d.value("error").toString().startsWith(error),
                 qPrintable(d.value("error").toString()));
        const QStringList done = actions(d.value("done").toArray());
        QVERIFY2(done.contains("upload file bell from " + QDir(music).absoluteFilePath("bell.mp3")),
                 qPrintable(done.join('\n')));
        // The failed step itself opens the notDone list, followed by the steps that were not
        // reached. The first task belongs to the plan a fresh device already has, so it can be
        // created before the new plans and comes ahead of "create plan 早操".
        const QStringList notDone = actions(d.value("notDone").toArray());
        QVERIFY(!notDone.isEmpty());
        QCOMPARE(notDone.first(), QString("create task 默认方案/默认铃"));
        QVERIFY(notDone.contains("create plan 早操"));
        QCOMPARE(e->state().value("tasks").toArray().size(), 0);
        // The uploads made before the failure stay on the device; nothing is rolled back.
        QCOMPARE(e->state().value("files").toArray().size(), 2);
        QVERIFY(!r.device(1).value("ok").toBool()); // the other device still ran
    }

    // Deletions wait until everything the backup holds is in place: a restore that fails in
    // a later round (the new plans' tasks, once the plans have ids) leaves the device's own
    // set-up standing.
    void pruneComesLast()
    {
        e->resetDevice();
        // as in the backup: no first-round task
        addTask(e->address(), "1", "默认铃", "07:00:00", "YmVsbA==.mp3");
        // This plan gets id 2, which the next call uses. Ids go on counting after a reset, so the
        // number holds only as long as no earlier test creates a plan on e; failureHalfway stops
        // before it gets that far.
        api(e->address(), "user/add_plant", {{"platname", "旧方案"}});
        addTask(e->address(), "2", "旧任务", "06:00:00", "");
        e->clear();
        // Only tasks in the newly created plans need add_task here, since the first plan's task is
        // already in place. So the fault strikes in a later round, when a hasty prune could
        // already have deleted something.
        e->canned("/user/add_task", QByteArray(), 1, 0, 20, 500);
        Run r = lumoractl(
            {"--json", "--force", "restore", backup, e->address(), "--files", music, "--prune"});
        QCOMPARE(r.code, 1);
        QStringList plans;
        for (const QJsonValue &p : e->state().value("plans").toArray())
            plans << p.toObject().value("name").toString();
        QVERIFY2(plans.contains("旧方案"), qPrintable(plans.join(',')));
        // The two tasks added above, 默认铃 and the old plan's 旧任务, and none from the failed run.
        QCOMPARE(e->state().value("tasks").toArray().size(), 2);
        QVERIFY(paths(*e).contains("/user/add_plant")); // it did get to a later round
        for (const QString &path : paths(*e))
            QVERIFY2(!path.startsWith("/user/del"), qPrintable(path));
        // The report has to list the deletions that were held back as well as the creations that
        // failed.
        const QStringList notDone = actions(r.device(0).value("notDone").toArray());
        QVERIFY2(notDone.contains("delete plan 旧方案"), qPrintable(notDone.join('\n')));

        // Without the fault: created over several rounds, read back, and only then pruned.
        e->clear();
        r = lumoractl({"--force", "restore", backup, e->address(), "--files", music, "--prune"});
        QVERIFY2(r.code == 0, r.out + r.err);
        // The log was cleared before this run, so positions in the list give the order of its own
        // requests.
        const QStringList sent = paths(*e);
        // QStringList matches a regular expression against the whole entry, so the pattern needs
        // its trailing .* to cover the different deletion endpoints.
        const int lastDelete = sent.lastIndexOf(QRegularExpression("^/user/del_.*"));
        const int firstDelete = sent.indexOf(QRegularExpression("^/user/del_.*"));
        // Also rejects -1, the result when nothing was deleted at all. Without this check the
        // order checks below would have nothing to compare with.
        QVERIFY(firstDelete > 0);
        QVERIFY(sent.lastIndexOf("/user/add_task") < firstDelete);
        QVERIFY(sent.lastIndexOf("/user/edit_task") < firstDelete);
        QVERIFY(sent.lastIndexOf("/user/save_waringid") < firstDelete);
        // Between the last change and the first deletion, the device was read again.
        QVERIFY(sent.mid(0, firstDelete).lastIndexOf("/user/list_alltask") >
                sent.lastIndexOf("/user/add_task"));
        QVERIFY(lastDelete >= firstDelete);
        // Equal contents show that the old plan and its task are gone and that nothing from the
        // backup was pruned with them.
        r = lumoractl({"backup", e->address(), "-o", file("e.json")});
        QCOMPARE(QJsonDocument(backupContent(readJson(file("e.json")))).toJson(),
                 QJsonDocument(backupContent(readJson(backup))).toJson());
    }

    // Two plans of one name, each with two tasks of one name, one of them the alarm task.
    void repeatedNames()
    {
        c->resetDevice();
        const QString at = c->address();
        api(at, "user/uploadfile", {{"PostV1", "1"}}, music + "/bell.mp3");
        api(at, "user/add_plant", {{"platname", "早操"}});
        api(at, "user/add_plant", {{"platname", "早操"}});
        QList<QByteArray> planIds; // ids go on counting after a reset
        // Plan 1 is there from the start, so ids above 1 are the two plans just added. They are
        // read back because the actual numbers depend on what ran on this simulator before.
        for (const QJsonValue &p : c->state().value("plans").toArray())
            if (p.toObject().value("id").toInt() > 1)
                planIds << QByteArray::number(p.toObject().value("id").toInt());
        QCOMPARE(planIds.size(), 2);
        for (const QByteArray &plan : qAsConst(planIds)) {
            for (const QByteArray start : {"08:00:00", "09:00:00"})
                addTask(at, plan, "铃", start, "YmVsbA==.mp3");
        }
        QList<QByteArray> taskIds;
        for (const QJsonValue &t : c->state().value("tasks").toArray())
            taskIds << QByteArray::number(t.toObject().value("id").toInt());
        QCOMPARE(taskIds.size(), 4);
        // Tasks are listed as they were added, 08:00 and 09:00 of the first plan and then of the
        // second, so indexes 1 and 3 are the two 09:00 tasks.
        for (int i : {1, 3}) // the second of each plan is disabled
            api(at, "user/edit_task", {{"id", taskIds[i]}, {"task_status", "0"}});
        api(at, "user/save_waringid", {{"id", taskIds[3]}}); // the second 铃 of the second 早操
        const QString source = file("repeated.json");
        Run r = lumoractl({"backup", at, "-o", source});
        QCOMPARE(r.code, 0);
        const QJsonObject alarm = readJson(source).value("alarmTask").toObject();
        // Ranks count from 0 among entries of the same name, so the second 早操 and its second 铃
        // both have rank 1. The names alone would fit four tasks, and ids differ from device to
        // device.
        QCOMPARE(alarm.value("planRank").toInt(), 1);
        QCOMPARE(alarm.value("taskRank").toInt(), 1);

        e->resetDevice();
        r = lumoractl({"restore", source, e->address(), "--files", music});
        QVERIFY2(r.code == 0, r.out + r.err);
        r = lumoractl({"backup", e->address(), "-o", file("repeated-e.json")});
        // Equal contents mean that the alarm and the disabled tasks ended up on the right ones of
        // the four look-alikes.
        QCOMPARE(QJsonDocument(backupContent(readJson(file("repeated-e.json")))).toJson(),
                 QJsonDocument(backupContent(readJson(source))).toJson());
    }

    // A backup goes unasked only onto its own device or onto one that holds nothing yet.
    void wrongDevice()
    {
        e->resetDevice();
        // The backup carries LV-SIM-000001, which the simulators share, so this device needs
        // another serial to count as a different one. The plan added next makes it a device that
        // already holds something.
        e->setState({{"config", QJsonObject{{"sn", "LV-SIM-000777"}}}});
        api(e->address(), "user/add_plant", {{"platname", "礼堂"}});
        e->clear();
        Run r = lumoractl({"--json", "restore", backup, e->address(), "--files", music});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.device(0).value("error").toString().contains("--force"),
                 qPrintable(r.device(0).value("error").toString()));
        const QStringList reads{"/user/get_config", "/user/list_plant", "/user/list_alltask",
                                "/user/listfile"};
        // A refused restore may look at the device, which it must do to know the serial and the
        // plans, but may send no change.
        for (const QString &path : paths(*e))
            QVERIFY2(reads.contains(path), qPrintable(path));
        QVERIFY(!actions(r.device(0).value("notDone").toArray()).isEmpty());

        // A dry run is refused for the same reason and names the foreign serial, but still lists
        // the steps, so a user can judge them before using --force.
        r = lumoractl({"--json", "restore", backup, e->address(), "--dry-run"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.device(0).value("error").toString().contains("LV-SIM-000777"));
        QVERIFY(!r.device(0).value("wouldDo").toArray().isEmpty());

        r = lumoractl({"restore", backup, e->address(), "--files", music, "--force"});
        QVERIFY2(r.code == 0, r.out + r.err);

        // Another serial, but nothing set up: restored unasked.
        e->resetDevice();
        r = lumoractl({"restore", backup, e->address(), "--files", music});
        QVERIFY2(r.code == 0, r.out + r.err);
        // Gives e the shared serial back for the tests that follow.
        e->setState({{"config", QJsonObject{{"sn", "LV-SIM-000001"}}}});
    }

    // A setting the device refuses: reported, the device fails, the plans and tasks are
    // restored all the same.
    void refusedSettingDoesNotStopTheRest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 200 << QByteArray(R"({"res":false,"info":"不支持"})");
        QTest::newRow("server error") << 500 << QByteArray();
    }
    void refusedSettingDoesNotStopTheRest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        e->resetDevice();
        // The backup holds 0, so the device must start from another value, or the restore would
        // find nothing to change and send no request. This has to come before the canned reply,
        // which would otherwise answer this call.
        api(e->address(), "user/save_isopenws", {{"isopenws", "1"}});
        e->canned("/user/save_isopenws", body, 1, 0, 1, status);
        const Run r = lumoractl({"--json", "restore", backup, e->address(), "--files", music});
        QCOMPARE(r.code, 1);
        const QJsonObject d = r.device(0);
        // A refused setting is counted and reported at the end, unlike a failed task creation,
        // which stops the device's restore in failureHalfway.
        QVERIFY2(d.value("error").toString().contains("refused 1 setting"),
                 qPrintable(d.value("error").toString()));
        QCOMPARE(actions(d.value("refused").toArray()), QStringList{"save setting isopenws = 0"});
        QCOMPARE(e->state().value("tasks").toArray().size(), 4);
        QCOMPARE(e->state().value("plans").toArray().size(), 3);
    }

    // The one rule for "the device took it": a reply without res is taken, res:false is not.
    void uploadReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("taken");
        QTest::newRow("no res") << QByteArray(R"({"filename":"一.mp3"})") << true;
        QTest::newRow("res true") << QByteArray(R"({"res":true,"filename":"一.mp3"})") << true;
        QTest::newRow("res false") << QByteArray(R"({"res":false,"info":"存储已满"})") << false;
        // A reply that cannot be parsed is a failure even though it arrived, so a page from some
        // other server does not count as a stored file.
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void uploadReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, taken);
        c->resetDevice();
        const QString song = file("一.mp3");
        // The rows share one file, which is made by whichever runs first.
        QVERIFY(QFile::exists(song) || makeToneMp3(song, 1, 440));
        c->canned("/user/uploadfile", body);
        const Run r =
            lumoractl({"--json", "upload", song, "--to", c->address(), "--bitrate", "keep"});
        QCOMPARE(r.code, taken ? 0 : 1);
        // The file must be in one list or the other: a taken file gives one uploaded and no failed
        // entry, a rejected one the reverse.
        QCOMPARE(r.device(0).value("uploaded").toArray().size(), taken ? 1 : 0);
        QCOMPARE(r.device(0).value("failedFiles").toArray().size(), taken ? 0 : 1);
    }

    void syncClock()
    {
        // Puts the device's clock years back. A negative offset means the device is behind, so the
        // offset before must lie below -86400 seconds, one day, and the one after within five
        // seconds.
        api(c->address(), "user/set_Time", {{"value", "2020-01-01 00:00:00"}});
        // Removes the set_Time just sent, so that the first one found below is the program's own.
        c->clear();
        const Run r = lumoractl({"--json", "sync-clock", c->address(), down});
        QCOMPARE(r.code, 1);
        const QJsonObject d = r.device(0);
        QVERIFY(d.value("ok").toBool());
        QVERIFY(d.value("offsetBeforeSeconds").toDouble() < -86400);
        QVERIFY(qAbs(d.value("offsetAfterSeconds").toDouble()) <= 5);
        const auto parts = partsOf(c->requestsTo("/user/set_Time")[0].toObject());
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].first, QString("value"));
        // The time in the report must be the very text that was sent, not one worked out again
        // later.
        QCOMPARE(parts[0].second, d.value("set").toString());
        QVERIFY(QDateTime::fromString(parts[0].second, "yyyy-MM-dd HH:mm:ss").isValid());
    }

    void upload()
    {
        c->resetDevice();
        const QString song = file("晨曲.mp3");
        QVERIFY(makeToneMp3(song, 1, 330));
        // With a bitrate given, the file is encoded before it is sent, which the checksum below
        // shows; keep, used further down, sends it untouched. The report names songs without their
        // extension.
        Run r =
            lumoractl({"--json", "upload", song, "--to", c->address(), down, "--bitrate", "32"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.device(0).value("uploaded").toArray(), QJsonArray{"晨曲"});
        QVERIFY(!r.device(1).value("ok").toBool());
        const QJsonObject part =
            c->requestsTo("/user/uploadfile")[0].toObject().value("parts").toArray()[1].toObject();
        QCOMPARE(part.value("filename").toString(), QString("晨曲.mp3"));
        QVERIFY(part.value("md5").toString() != md5Of(song)); // encoded, not the file itself

        // Listed now: skipped, nothing sent.
        c->clear();
        // The device holds the encoded version, whose contents differ from the file that keep
        // would send. It is skipped all the same, so the decision rests on the name and not on the
        // contents.
        r = lumoractl({"--json", "upload", song, "--to", c->address(), "--bitrate", "keep"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.device(0).value("skipped").toArray(), QJsonArray{"晨曲"});
        QCOMPARE(c->requestsTo("/user/uploadfile").size(), 0);

        // keep sends the file as it is.
        c->resetDevice();
        r = lumoractl({"upload", song, "--to", c->address(), "--bitrate", "keep"});
        QCOMPARE(r.code, 0);
        QCOMPARE(c->requestsTo("/user/uploadfile")[0]
                     .toObject()
                     .value("parts")
                     .toArray()[1]
                     .toObject()
                     .value("md5")
                     .toString(),
                 md5Of(song));
    }

    // A file that fails does not stop the others; every file ends in exactly one list.
    void uploadTriesEveryFile()
    {
        c->resetDevice();
        QStringList songs;
        for (const char *name : {"一.mp3", "二.mp3", "三.mp3"}) {
            songs << file(name);
            QVERIFY(makeToneMp3(songs.last(), 1, 440));
        }
        // Puts the third song on the device beforehand, so it should be skipped. It has to precede
        // the canned reply, or this upload would take the failure meant for the first song.
        api(c->address(), "user/uploadfile", {{"PostV1", "1"}}, songs[2]);
        c->canned("/user/uploadfile", QByteArray(), 1, 0, 1, 500);
        Run r = lumoractl({"--json", "upload", songs[0], songs[1], songs[2], "--to", c->address(),
                           "--bitrate", "keep"});
        QCOMPARE(r.code, 1);
        QJsonObject d = r.device(0);
        QCOMPARE(d.value("failedFiles").toArray().size(), 1);
        QCOMPARE(d.value("failedFiles").toArray()[0].toObject().value("file").toString(),
                 QString("一"));
        QCOMPARE(d.value("uploaded").toArray(), QJsonArray{"二"});
        QCOMPARE(d.value("skipped").toArray(), QJsonArray{"三"});

        // A file left unanswered fails on its own; the next one is still tried.
        c->resetDevice();
        // The reply is held back for 4000 ms while the run below waits one second, so the first
        // upload times out. The second gets a normal answer.
        c->canned("/user/uploadfile", "{}", 1, 4000, 1);
        r = lumoractl({"--json", "--timeout", "1", "upload", songs[0], songs[1], "--to",
                       c->address(), "--bitrate", "keep"});
        QCOMPARE(r.code, 1);
        d = r.device(0);
        QCOMPARE(d.value("failedFiles").toArray().size(), 1);
        QCOMPARE(d.value("uploaded").toArray(), QJsonArray{"二"});

        // Two files of one name from different folders would be one file on the device.
        QDir().mkpath(file("other"));
        QVERIFY(makeToneMp3(file("other/一.mp3"), 1, 440));
        // The two paths differ, but the device would know both songs as 一. This is caught as a
        // mistake in the command line, hence exit code 2 and not 1.
        r = lumoractl({"upload", songs[0], file("other/一.mp3"), "--to", c->address()});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("same name"));
    }

    // A stop signal during a slow restore: the request in flight ends, nothing new is sent,
    // and the report still says what was done and what was not. A second signal ends the run
    // at once, still with its report: the request in flight is not known to be done or not.
    void stopSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("second"); // 0: none
        QTest::newRow("SIGINT") << SIGINT << 0;
        QTest::newRow("SIGTERM") << SIGTERM << 0;
        QTest::newRow("SIGHUP") << SIGHUP << 0;
        QTest::newRow("SIGINT twice") << SIGINT << SIGINT;
        QTest::newRow("SIGTERM after SIGINT") << SIGINT << SIGTERM;
    }
    void stopSignals()
    {
        QFETCH(int, signal);
        QFETCH(int, second);
        e->resetDevice();
        e->clear();
        // With a second signal the reply would come after the run's timeout: only the second
        // signal ends the run before it.
        e->canned("/user/add_plant", R"({"res":true,"info":"ok"})", 1, second ? 60000 : 1500, 1);
        QProcess p;
        p.start(LV_LUMORACTL,
                {"--json", "--timeout", "60", "restore", backup, e->address(), "--files", music});
        QVERIFY(p.waitForStarted());
        // Waits until the device has the request, so that the signal arrives while the reply is
        // pending. A signal sent earlier might end the run before any change was made.
        QTRY_VERIFY_WITH_TIMEOUT(e->requestsTo("/user/add_plant").size() == 1, 20000);
        ::kill(p.processId(), signal);
        if (second) {
            // Pending signals of one kind are not queued, so two SIGINT sent back to back could
            // arrive as one. The pause lets the first be taken before the second.
            QTest::qWait(200);
            ::kill(p.processId(), second);
        }
        // With a second signal the reply takes 60 seconds, so an end within 30 shows that the run
        // did not wait for it.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QJsonObject d = QJsonDocument::fromJson(p.readAllStandardOutput())
                                  .object()
                                  .value("devices")[0]
                                  .toObject();
        // After one signal the pending request completes and its plan counts as done. After two
        // the outcome is unknown, so the error says so and the plan is listed under notDone.
        QCOMPARE(d.value("error").toString(),
                 second ? QString("user/add_plant: interrupted: not known whether done")
                        : QString("interrupted"));
        QCOMPARE(d.value("reason").toString(), QString("interrupted"));
        const QStringList done = actions(d.value("done").toArray());
        QCOMPARE(done.contains("create plan 早操"), !second);
        const QStringList notDone = actions(d.value("notDone").toArray());
        QVERIFY(notDone.contains("create plan 晚自习"));
        QCOMPARE(notDone.contains("create plan 早操"), bool(second));
        // Leaves time for a stray request to arrive before the count. Only the one that was in
        // flight may have been sent.
        QTest::qWait(300);
        QCOMPARE(e->requestsTo("/user/add_plant").size(), 1);
    }

    // A stop while a name is still being looked up (its name server never answers) ends the
    // run with its report, every device interrupted, nothing sent.
    void stopWhileLookingUpNames()
    {
        // Inside the private network the name server's address belongs to nobody, so it is added
        // to the loopback interface, where the socket below can bind it. An IPv6 or missing server
        // is left alone and leads to the skip.
        RUN_IN_PRIVATE_NETWORK("ns=$(awk '/^nameserver/ { print $2; exit }' /etc/resolv.conf) && "
                               "case \"$ns\" in *:*|'') ;; *) ip addr add \"$ns\"/32 dev lo ;; "
                               "esac");
        QFile conf("/etc/resolv.conf");
        QString server;
        if (conf.open(QIODevice::ReadOnly))
            for (const QByteArray &line : conf.readAll().split('\n'))
                if (server.isEmpty() && line.startsWith("nameserver"))
                    server = QString::fromLatin1(line.mid(10).trimmed());
        QUdpSocket silent; // takes the questions and answers none
        if (QHostAddress(server).protocol() != QAbstractSocket::IPv4Protocol ||
            !silent.bind(QHostAddress(server), 53))
            QSKIP("needs an IPv4 name server in /etc/resolv.conf and its port here");
        e->clear();
        QProcess p;
        // One host needs a lookup and the other does not. Both must be reported as interrupted and
        // e must see no request, so no device is contacted while a name is still open.
        p.start(LV_LUMORACTL, {"--json", "restore", backup, "bell-1.school.example", e->address()});
        QVERIFY(p.waitForStarted());
        // A waiting datagram is the DNS question itself, proof that the lookup has begun. It is
        // not read, so the program goes on waiting.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingDatagrams(), 10000); // being looked up
        ::kill(p.processId(), SIGINT);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QJsonArray devices =
            QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("devices").toArray();
        QCOMPARE(devices.size(), 2);
        for (const QJsonValue &d : devices)
            QCOMPARE(d.toObject().value("reason").toString(), QString("interrupted"));
        QVERIFY(e->requestsTo("/user/get_config").isEmpty());
    }

    // Interrupted while encoding: the encoders stop and the work folder goes.
    void stopSignalRemovesTheWorkFolder()
    {
        QTemporaryDir tmp;
        QStringList songs;
        // Six files of this length, encoded one at a time, keep the program busy long enough for
        // the signal to arrive during the work.
        for (int i = 0; i < 6; ++i) {
            songs << file(QString("long%1.mp3").arg(i));
            QVERIFY(makeToneMp3(songs.last(), 30, 440));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Moves the program's temporary files into a folder of the test's own, so that anything
        // left behind can be found at the end.
        env.insert("TMPDIR", tmp.path());
        p.setProcessEnvironment(env);
        p.start(LV_LUMORACTL, QStringList{"--json", "--jobs", "1", "upload"} + songs +
                                  QStringList{"--to", c->address()});
        QVERIFY(p.waitForStarted());
        // The first file's own folder inside the work folder: the encoders are at work.
        auto encoding = [&] {
            // Counts folders at any depth. One would be just the work folder; a second means that
            // a file's own folder exists inside it. The check is polled, so it looks afresh each
            // time.
            QDirIterator it(tmp.path(), QDir::Dirs | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            int n = 0;
            for (; it.hasNext(); it.next())
                ++n;
            return n >= 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(encoding(), 20000);
        ::kill(p.processId(), SIGINT);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        const QJsonObject d = QJsonDocument::fromJson(p.readAllStandardOutput())
                                  .object()
                                  .value("devices")[0]
                                  .toObject();
        // However far the run got, each of the six songs must be accounted for in one of the three
        // lists.
        QCOMPARE(d.value("failedFiles").toArray().size() + d.value("uploaded").toArray().size() +
                     d.value("skipped").toArray().size(),
                 songs.size());
        QVERIFY(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void usageErrors_data()
    {
        // A word between @ signs is a placeholder that usageErrors replaces with a real path. Each
        // row must fail on its arguments alone, with exit code 2.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no verb") << QStringList{};
        QTest::newRow("bad host") << QStringList{"status", "10.0.0.300"};
        QTest::newRow("bare ipv6") << QStringList{"status", "fe80::1"};
        QTest::newRow("unknown verb") << QStringList{"reboot", "127.0.0.100"};
        QTest::newRow("backup without -o") << QStringList{"backup", "127.0.0.100"};
        QTest::newRow("restore of no backup") << QStringList{"restore", "no-such.json", "h"};
        QTest::newRow("restore from a folder that is not there")
            << QStringList{"restore", "@BACKUP@", "127.0.0.100", "--files", "/no/such/dir"};
        QTest::newRow("upload of a missing file")
            << QStringList{"upload", "missing.mp3", "--to", "127.0.0.100"};
        QTest::newRow("hosts file not there") << QStringList{"status", "--hosts", "/no/such"};
        QTest::newRow("leading zeros, octal elsewhere") << QStringList{"status", "127.000.000.001"};
        QTest::newRow("hexadecimal address") << QStringList{"status", "0x7f000001"};
        QTest::newRow("hosts file with a bad line")
            << QStringList{"status", "--hosts", "@BADLIST@"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        args.replaceInStrings("@BACKUP@", backup);
        QFile bad(file("bad-hosts.txt"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The comment and the empty line count towards the numbering, so the bad entries are the
        // third and the fifth. The valid host between them must not hide either.
        bad.write("# hall\n" + c->address().toUtf8() + "\n0x7f.0.0.1\n\n10.0.0.300\n");
        bad.close();
        args.replaceInStrings("@BADLIST@", bad.fileName());
        const Run r = lumoractl(args);
        QCOMPARE(r.code, 2);
        // Scripts read the report from standard output, so a mistake in the arguments leaves it
        // empty and speaks on standard error only.
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains("lumoractl --help"));
        // Holds only for the row whose placeholder was replaced by this list; the other rows have
        // nothing to say about it.
        if (args.contains(bad.fileName())) { // every bad line, by its number
            QVERIFY2(r.err.contains("bad-hosts.txt: line 3: 0x7f.0.0.1: "), r.err.constData());
            QVERIFY(r.err.contains("bad-hosts.txt: line 5: 10.0.0.300: "));
        }
    }

    void notABackup()
    {
        QFile f(file("other.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Valid JSON with a key that a real backup has too, so the program must recognise a backup
        // by more than that.
        f.write(R"({"plans": []})");
        f.close();
        const Run r = lumoractl({"restore", f.fileName(), c->address()});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("not a LumoraVexa device backup"));
    }

    // The soft limit on open files is raised to the hard one; what even that cannot hold
    // lowers the devices handled at once, said on stderr, and every device is still handled.
    void openFileLimit_data()
    {
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::addColumn<QString>("note");
        // With a hard limit of 4096 there is room for 1000 jobs once the soft limit is raised, so
        // nothing is said. With both at 128 there is nothing to raise, and the jobs drop to 16.
        QTest::newRow("soft limit raised") << 64 << 4096 << "";
        QTest::newRow("hard limit low") << 128 << 128 << "--jobs 1000 lowered to 16";
    }

    void openFileLimit()
    {
        QFETCH(int, soft);
        QFETCH(int, hard);
        QFETCH(QString, note);
        // setupChildProcess runs in the child between fork and exec, so the limits bind lumoractl
        // and leave the test process and its simulators alone.
        struct LimitedProcess : QProcess {
            rlimit limit{};
            void setupChildProcess() override { ::setrlimit(RLIMIT_NOFILE, &limit); }
        } p;
        p.limit.rlim_cur = rlim_t(soft);
        p.limit.rlim_max = rlim_t(hard);
        p.start(LV_LUMORACTL, {"--json", "--jobs", "1000", "status", a->address(), b->address()});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 0);
        if (note.isEmpty())
            QVERIFY2(!err.contains("lowered"), qPrintable(err));
        else
            QVERIFY2(err.contains(note), qPrintable(err));
        // Fewer jobs at once must not mean fewer devices: both are still in the report.
        const QJsonObject report = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        QCOMPARE(report.value("devices").toArray().size(), 2);
        QVERIFY(report.value("ok").toBool());
    }

    // Thousands of hosts without a route under a low limit on open files: each fails for
    // want of a route, none for want of a descriptor, and the device that answers is read.
    void unreachableHostsUnderALowLimit()
    {
        RUN_IN_PRIVATE_NETWORK("ulimit -n 256");
        SimProcess local("127.0.0.1");
        QVERIFY(local.started());
        QFile list(file("unreachable.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3000; ++i)
            list.write(QStringLiteral("10.%1.%2.%3\n")
                           .arg(i / 62500)
                           .arg(i / 250 % 250)
                           .arg(i % 250 + 1)
                           .toUtf8());
        // The one host that answers comes last, so it is reached only if the thousands of failures
        // before it used up neither the descriptors nor the run.
        list.write("127.0.0.1\n");
        list.close();
        const Run r = lumoractl({"--json", "--timeout", "5", "--hosts", list.fileName(), "status"});
        QCOMPARE(r.code, 1);
        const QJsonArray devices =
            QJsonDocument::fromJson(r.out).object().value("devices").toArray();
        QCOMPARE(devices.size(), 3001);
        QMap<QString, int> reasons;
        for (const QJsonValue &d : devices) {
            const QJsonObject o = d.toObject();
            if (o.value("host").toString() == "127.0.0.1:12080")
                QVERIFY2(o.value("ok").toBool(), qPrintable(o.value("error").toString()));
            else
                ++reasons[o.value("reason").toString()];
        }
        // Comparing the whole map catches a single host that failed for another reason, since it
        // would add a key and lower the count below 3000.
        QCOMPARE(reasons, (QMap<QString, int>{{"network_unreachable", 3000}}));
    }

    void help()
    {
        // Help that was asked for is a success and goes to standard output, unlike the hint in
        // usageErrors, which goes to standard error with code 2.
        const Run r = lumoractl({"--help"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("sync-clock HOST..."));
        QVERIFY(r.out.contains("Exit status"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLumoractl)
#include "tst_lumoractl.moc"
