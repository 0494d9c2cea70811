// lumoractl calendar apply against the device simulator. What the device rings is worked out
// by the week view's own schedule function from the lists the device holds afterwards, and
// compared with what the calendar says, day by day.
#include "calendar/schoolcalendar.h"
#include "plans/weekschedule.h"
#include "support/planrecord.h"
#include "support/simprocess.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{

const QString bell = "YmVsbA==.mp3";

QJsonObject task(int id, int plan, const QString &name, const QString &start, const QString &mask,
                 int status = 1)
{
    return {{"id", id},
            {"plantid", plan},
            {"name", name},
            {"playmode", 1},
            {"starttime", start},
            {"endtime", start.left(3) + "40:00"},
            {"task_status", status},
            {"mask", mask},
            {"fenqu", "111111"},
            {"files", bell},
            {"iswaring", id == 3},
            {"isplaying", false}};
}

// The device before: its default plan with a task, the term plan 作息 (weekday lessons, a
// Monday assembly, a disabled weekend task, the alarm task), the exam plan 考试 and a plan of
// the operator's own, 晚自习, which the calendar does not name.
QJsonObject original()
{
    const QJsonArray plans{plan(1, "默认方案"), plan(2, "作息"), plan(3, "考试"),
                           plan(4, "晚自习")};
    const QJsonArray tasks{
        task(1, 1, "起床", "06:00:00", "0000000"),    task(2, 2, "上课", "08:00:00", "0000011"),
        task(3, 2, "消防", "10:00:00", "0000011"),    task(4, 2, "升旗", "07:00:00", "0111111"),
        task(5, 2, "周末", "09:00:00", "1111100", 0), task(6, 3, "开考", "11:00:00", "0000011"),
        task(7, 4, "晚读", "19:00:00", "0000011")};
    const QJsonArray files{QJsonObject{{"utf8name", "bell"}, {"base64name", bell}}};
    return {{"plans", plans}, {"tasks", tasks}, {"files", files}};
}

const QString termCalendar = "# 2026 秋季\n"
                             "学期 2026-09-01 2027-01-22 作息\n"
                             "放假 2026-10-01 2026-10-07  # 国庆\n"
                             "补班 2026-10-10 周一\n"
                             "特殊 2026-12-16 2026-12-18 考试\n";

// The tasks the lists ring on date, "name HH:mm:ss", by the week view's rule.
QStringList ringing(const QJsonArray &plans, const QJsonArray &tasks, const QDate &date)
{
    QStringList out;
    for (const ScheduledBlock &b : weekSchedule(plans, tasks, date).blocks)
        if (b.day == date.dayOfWeek() - 1)
            out << b.task.value("name").toString() + ' ' + b.task.value("starttime").toString();
    out.sort();
    return out;
}

// What the calendar says rings on date: the tasks of the plans it does not name as before,
// and those of the template of the day as on that day's weekday (a make-up day's weekday).
QStringList expected(const SchoolCalendar &cal, const QDate &date)
{
    const QJsonObject before = original();
    QJsonArray others;
    for (const QJsonValue &p : before.value("plans").toArray())
        if (p.toObject().value("id").toInt() == 1 || p.toObject().value("id").toInt() == 4)
            others.append(p);
    QStringList out = ringing(others, before.value("tasks").toArray(), date);
    const CalendarDay day = calendarDay(cal, date);
    int planId = 0;
    int weekday = date.dayOfWeek();
    if (day.kind == CalendarDay::Ordinary || day.kind == CalendarDay::MakeUp)
        planId = 2;
    if (day.kind == CalendarDay::MakeUp)
        weekday = day.weekday;
    if (day.kind == CalendarDay::Special)
        planId = day.plan == "考试" ? 3 : -1;
    for (const QJsonValue &v : before.value("tasks").toArray()) {
        const QJsonObject t = v.toObject();
        if (t.value("plantid").toInt() == planId && t.value("task_status").toInt() != 0 &&
            t.value("mask").toString()[weekday - 1] != '1')
            out << t.value("name").toString() + ' ' + t.value("starttime").toString();
    }
    out.sort();
    return out;
}

struct Run {
    int code = -1;
    QJsonObject json;
    QByteArray err;
    QJsonObject device() const { return json.value("devices").toArray().first().toObject(); }
    QStringList steps(const char *member) const
    {
        QStringList out;
        for (const QJsonValue &s : device().value(member).toArray())
            out << s.toObject().value("text").toString();
        return out;
    }
};

QJsonObject planNamed(const QJsonObject &state, const QString &name)
{
    for (const QJsonValue &p : state.value("plans").toArray())
        if (p.toObject().value("name").toString() == name)
            return p.toObject();
    return QJsonObject();
}

} // namespace

class TestCalendarApply : public QObject
{
    Q_OBJECT
    std::unique_ptr<SimProcess> sim;
    QTemporaryDir dir;

    QString write(const QString &name, const QString &text)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return f.fileName();
    }

    Run lumoractl(const QStringList &args)
    {
        QProcess p;
        p.start(LV_LUMORACTL, QStringList{"--json"} + args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QJsonDocument::fromJson(p.readAllStandardOutput()).object(),
                p.readAllStandardError()};
    }

    Run apply(const QString &file, const QStringList &more = {})
    {
        return lumoractl(QStringList{"calendar", "apply", file, sim->address()} + more);
    }

    // Every request since the last clear was one of the four readings.
    bool onlyRead() const
    {
        static const QStringList reads = {"/user/get_config", "/user/list_plant",
                                          "/user/list_alltask", "/user/listfile"};
        for (const QJsonValue &r : sim->requests())
            if (!reads.contains(r.toObject().value("path").toString()))
                return false;
        return true;
    }

    // Every day of the term and a few around it rings as the calendar says.
    void compareDays(const QString &text)
    {
        SchoolCalendar cal;
        QVERIFY(readCalendar(text, &cal).isEmpty());
        const QJsonObject state = sim->state();
        const QJsonArray plans = state.value("plans").toArray();
        const QJsonArray tasks = state.value("tasks").toArray();
        for (QDate d = cal.term()->first.addDays(-3); d <= cal.term()->last.addDays(3);
             d = d.addDays(1))
            QVERIFY2(ringing(plans, tasks, d) == expected(cal, d),
                     qPrintable(d.toString("yyyy-MM-dd ") + ringing(plans, tasks, d).join(", ") +
                                " / " + expected(cal, d).join(", ")));
    }

    void reset()
    {
        sim->setState(original());
        sim->clear();
    }

private slots:
    void initTestCase()
    {
        sim = std::make_unique<SimProcess>("127.0.0.135");
        QVERIFY(sim->started());
    }

    void init() { reset(); }

    void appliesAndRingsByTheCalendar()
    {
        const QString file = write("校历.txt", termCalendar);
        const Run dry = apply(file, {"--dry-run"});
        QCOMPARE(dry.code, 0);
        QVERIFY(onlyRead());
        QVERIFY(dry.steps("wouldDo").contains("disable plan 作息"));
        const QJsonObject holds = dry.device().value("holds").toObject();
        QCOMPARE(holds.value("compiledPlans").toInt(), 6);
        // 0901-0930, 1008-1009, 补班 1010, 1011-1215, 考试 1216-1218, 1219-0122: the term
        // plan's four tasks in each of its ranges, the make-up day's three that ring on a
        // Monday, the exam's one, and the device's own seven.
        QCOMPARE(holds.value("tasks").toInt(), 4 * 4 + 3 + 1 + 7);

        const Run run = apply(file);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.device().value("ok").toBool(), true);
        compareDays(termCalendar);

        const QJsonObject state = sim->state();
        // The templates stay, disabled, with their tasks; the operator's own plan is as it was.
        QCOMPARE(planNamed(state, "作息").value("status").toInt(), 0);
        QCOMPARE(planNamed(state, "考试").value("status").toInt(), 0);
        QCOMPARE(planNamed(state, "晚自习"), original().value("plans").toArray()[3].toObject());
        QCOMPARE(planNamed(state, "补班·1010").value("startdate").toString(), "2026-10-10");
        QCOMPARE(planNamed(state, "补班·1010").value("enddate").toString(), "2026-10-11");
        int templateTasks = 0;
        QString alarmPlan;
        for (const QJsonValue &v : state.value("tasks").toArray()) {
            const QJsonObject t = v.toObject();
            templateTasks += t.value("plantid").toInt() == 2 || t.value("plantid").toInt() == 3;
            if (t.value("iswaring").toBool())
                alarmPlan =
                    QString::number(t.value("plantid").toInt()) + ' ' + t.value("name").toString();
        }
        QCOMPARE(templateTasks, 5);
        // The alarm task moved to the same task of the plan in effect on the device's today.
        const QDate today = QDate::currentDate();
        QString inEffect;
        for (const QJsonValue &v : state.value("plans").toArray()) {
            const QJsonObject p = v.toObject();
            if (p.value("name").toString().startsWith("作息·") &&
                QDate::fromString(p.value("startdate").toString(), "yyyy-MM-dd") <= today &&
                today < QDate::fromString(p.value("enddate").toString(), "yyyy-MM-dd"))
                inEffect = QString::number(p.value("id").toInt());
        }
        if (inEffect.isEmpty()) // today is not a term day: the first range
            inEffect = QString::number(planNamed(state, "作息·0901").value("id").toInt());
        QCOMPARE(alarmPlan, inEffect + " 消防");

        // The same calendar again, under another file name: nothing is sent.
        sim->clear();
        const Run again = apply(write("copy.txt", termCalendar));
        QCOMPARE(again.code, 0);
        QVERIFY(again.steps("done").isEmpty());
        QVERIFY(onlyRead());
        // The lists as they were (the configuration holds the device's running clock).
        const QJsonObject now = sim->state();
        for (const char *list : {"plans", "tasks", "files"})
            QCOMPARE(now.value(list), state.value(list));
    }

    void ringsByOddCalendars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("across the new year and a leap day, make-up on a Sunday and on 02-29")
            << "\xef\xbb\xbf学期 2027-12-20 2028-03-05 作息\r\n"
               "放假\t2027-12-31\t2028-01-02 # 元旦\r\n"
               "放假 2028-01-01 2028-01-03\r\n" // overlapping the one before
               "补班 2028-01-09 周一 # a Sunday\r\n"
               "补班 2028-02-29 周五\r\n"
               "特殊 2028-02-28 考试\r\n";
        // 考试 named in every row: expected() takes the plans 作息 and 考试 for templates.
        QTest::newRow("one-day term, special") << "学期 2026-09-16 2026-09-16 作息\n"
                                                  "特殊　2026-09-16　考试\n"; // full-width spaces
    }

    void ringsByOddCalendars()
    {
        QFETCH(QString, text);
        const Run run = apply(write("校历.txt", text));
        QCOMPARE(run.code, 0);
        compareDays(text);
        sim->clear();
        QVERIFY(apply(write("校历.txt", text)).steps("done").isEmpty());
    }

    void editedCalendarChangesOnlyItsPlans()
    {
        QCOMPARE(apply(write("校历.txt", termCalendar)).code, 0);
        const QJsonObject before = sim->state();
        // No make-up day any more, and a holiday on 11-11: 1008 now runs to 1111, 补班·1010
        // and 1011 go, 1112 comes; the other ranges are untouched.
        QString edited = termCalendar;
        edited.replace("补班 2026-10-10 周一\n", "放假 2026-11-11\n");
        const Run run = apply(write("校历.txt", edited));
        QCOMPARE(run.code, 0);
        compareDays(edited);
        const QSet<QString> affected = {"作息·1008", "补班·1010", "作息·1011", "作息·1112"};
        for (const QJsonValue &s : run.device().value("done").toArray())
            QVERIFY2(affected.contains(s.toObject().value("plan").toString()),
                     qPrintable(s.toObject().value("text").toString()));
        const QJsonObject after = sim->state();
        QVERIFY(planNamed(after, "补班·1010").isEmpty());
        QVERIFY(planNamed(after, "作息·1011").isEmpty());
        for (const QString name : {"作息·0901", "考试·1216", "作息·1219", "作息", "晚自习"})
            QCOMPARE(planNamed(after, name), planNamed(before, name));
        // Their tasks too, ids included.
        QSet<QString> kept;
        for (const QString name : {"作息·0901", "考试·1216", "作息·1219"})
            kept << QString::number(planNamed(before, name).value("id").toInt());
        auto tasksOf = [&](const QJsonObject &state) {
            QStringList out;
            for (const QJsonValue &t : state.value("tasks").toArray())
                if (kept.contains(QString::number(t.toObject().value("plantid").toInt())))
                    out << QJsonDocument(t.toObject()).toJson(QJsonDocument::Compact);
            return out;
        };
        QCOMPARE(tasksOf(after), tasksOf(before));
    }

    // An edited calendar that stops before its last round (here while 作息·1112 is made)
    // leaves the device ringing by the one before: a plan made again that rings now (作息·1008,
    // to run to 11-11) keeps its old dates and tasks until that round.
    void editedCalendarStoppedBeforeTheSwitch()
    {
        QCOMPARE(apply(write("校历.txt", termCalendar)).code, 0);
        QString edited = termCalendar;
        edited.replace("补班 2026-10-10 周一\n", "放假 2026-11-11\n");
        sim->canned("/user/add_task", R"({"res":false,"info":"存储已满"})");
        const Run stopped = apply(write("校历.txt", edited));
        QCOMPARE(stopped.code, 1);
        compareDays(termCalendar);
        QCOMPARE(apply(write("校历.txt", edited)).code, 0);
        compareDays(edited);
    }

    void failingHalfwayKeepsTheTemplates_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cutBefore");
        QTest::newRow("while the plans are made") << "/user/add_task" << false;
        // The plans are there, empty, with the dates the device gave them.
        QTest::newRow("before the plans' dates") << "/user/edit_plantdate" << false;
        QTest::newRow("when the plans are switched") << "/user/enable_plant" << false;
        // An apply stopped just after making two plans left them as the device makes them:
        // enabled, empty. They ring nothing, and must not ring once they get their tasks.
        QTest::newRow("switched after a stopped apply") << "/user/enable_plant" << true;
    }

    void failingHalfwayKeepsTheTemplates()
    {
        QFETCH(QString, path);
        QFETCH(bool, cutBefore);
        if (cutBefore) {
            QJsonArray plans = original().value("plans").toArray();
            plans << plan(5, "作息·0901") << plan(6, "作息·1219");
            sim->setState({{"plans", plans}});
        }
        sim->canned(path, R"({"res":false,"info":"存储已满"})");
        const QString file = write("校历.txt", termCalendar);
        const Run run = apply(file);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.device().value("error").toString().contains("存储已满"),
                 qPrintable(run.device().value("error").toString()));
        QVERIFY(run.steps("notDone").contains("disable plan 作息"));
        QVERIFY(run.steps("notDone").contains("disable plan 考试"));
        // The device still rings its old plans, and nothing was deleted.
        const QJsonObject state = sim->state();
        const QJsonObject old = original();
        QCOMPARE(planNamed(state, "作息").value("status").toInt(), 1);
        for (QDate d(2026, 8, 29); d <= QDate(2027, 1, 25); d = d.addDays(1))
            QVERIFY2(ringing(state.value("plans").toArray(), state.value("tasks").toArray(), d) ==
                         ringing(old.value("plans").toArray(), old.value("tasks").toArray(), d),
                     qPrintable(d.toString("yyyy-MM-dd")));
        for (const QJsonValue &r : sim->requests())
            QVERIFY(!r.toObject().value("path").toString().startsWith("/user/del"));
        // Once the device takes it, applying again finishes the job.
        QCOMPARE(apply(file).code, 0);
        compareDays(termCalendar);
    }

    void aPlanTheDeviceLacksSendsNothing()
    {
        const Run run = apply(write("校历.txt", termCalendar + "特殊 2026-11-20 运动会\n"));
        QCOMPARE(run.code, 1);
        QCOMPARE(run.device().value("error").toString(),
                 QString("line 6: the device has no plan 运动会: nothing sent"));
        QVERIFY(onlyRead());
    }

    // Plans of the operator's own that merely look compiled (they hold tasks, and their start
    // date is not the one their name gives) are never disabled or deleted; one named as the
    // calendar names a plan it makes is refused before anything is sent.
    void handMadePlansWithCompiledNames()
    {
        QJsonObject device = original();
        QJsonArray plans = device.value("plans").toArray();
        plans.append(plan(5, "作息·0315"));
        device.insert("plans", plans);
        QJsonArray tasks = device.value("tasks").toArray();
        tasks.append(task(8, 5, "春季", "08:10:00", "0000011"));
        device.insert("tasks", tasks);
        sim->setState(device);
        QCOMPARE(apply(write("校历.txt", termCalendar)).code, 0);
        const QJsonObject state = sim->state();
        QCOMPARE(planNamed(state, "作息·0315"), plans.last().toObject());
        QVERIFY(state.value("tasks").toArray().contains(tasks.last()));
        for (const QJsonValue &r : sim->requests())
            QVERIFY(!r.toObject().value("path").toString().startsWith("/user/del"));

        // A second plan of the template's name rings on: the dry run says so.
        plans.append(plan(7, "作息"));
        device.insert("plans", plans);
        sim->setState(device);
        const Run dry = apply(write("校历.txt", termCalendar), {"--dry-run"});
        QVERIFY(dry.device().value("notes").toArray().contains(
            "the device has 2 plans named 作息: the first is the template, the others are left "
            "as they are"));
        plans.removeLast();

        plans.append(plan(6, "作息·0901"));
        device.insert("plans", plans);
        tasks.append(task(9, 6, "秋季", "08:10:00", "0000011"));
        device.insert("tasks", tasks);
        sim->setState(device);
        sim->clear();
        const Run run = apply(write("校历.txt", termCalendar));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.device().value("error").toString().contains("作息·0901"),
                 qPrintable(run.device().value("error").toString()));
        QVERIFY(onlyRead());
    }

    void refusedFiles()
    {
        const QString bad = write("bad.txt", "学期 2026-09-01 2027-01-22 作息\n放假 2026-02-30\n");
        const Run check = lumoractl({"calendar", "check", bad});
        QCOMPARE(check.code, 2);
        QVERIFY(check.err.contains("bad.txt: line 2: the date 2026-02-30 does not exist"));
        QCOMPARE(apply(bad).code, 2);
        QVERIFY(sim->requests().isEmpty());
        QProcess p;
        p.start(LV_LUMORACTL, {"calendar", "check", write("校历.txt", termCalendar)});
        p.waitForFinished(30000);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(out.contains("2026-10-10 周六 补班（按周一）\n"));
        QVERIFY(out.contains("2026-12-18 周五 特殊 考试\n"));
        QCOMPARE(out.count("放假"), 7);
    }
};

QTEST_GUILESS_MAIN(TestCalendarApply)
#include "tst_calendarapply.moc"
