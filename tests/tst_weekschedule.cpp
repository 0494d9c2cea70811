// Which tasks run on which day of a week, and where they collide.
#include "plans/weekschedule.h"

#include <QtTest>

namespace
{

// The week of Monday 4 March 2024.
const QDate someDay(2024, 3, 6);

// The defaults span all of 2024 with status 1, so a plan built from its id alone runs on each day
// of the tested week, and a row overrides only the date or status it is about.
QJsonObject plan(int id, const char *start = "2024-01-01", const char *end = "2024-12-31",
                 int status = 1)
{
    return {
        {"id", id}, {"name", "plan"}, {"status", status}, {"startdate", start}, {"enddate", end}};
}

// The mask has one character per day, Monday first, and a 1 takes that day out: "0111111" leaves
// only Monday. In zones, two tasks share an output where both strings have a 1 at the same
// position. The default plan 2 has to match the id given to plan(), otherwise the task is never
// placed.
QJsonObject task(const char *name, const char *start, const char *end, const char *mask = "0000000",
                 const char *zones = "100000", int status = 1, int plan = 2)
{
    // The counter runs on through all rows and tests, so an id depends on what was built before.
    // Expectations therefore identify tasks by name.
    static int id = 0;
    return {{"id", ++id},        {"plantid", plan}, {"name", name},   {"starttime", start},
            {"endtime", end},    {"mask", mask},    {"fenqu", zones}, {"task_status", status},
            {"iswaring", false}, {"playmode", 0}};
}

// "name:days" per task placed in the week, e.g. "bell:01234" for Monday to Friday.
QStringList placed(const WeekSchedule &week)
{
    QMap<QString, QString> days;
    QStringList order;
    for (const ScheduledBlock &b : week.blocks) {
        const QString name = b.task.value("name").toString();
        // This has to come before days[name] below, because operator[] inserts the missing key and
        // the name would then never reach order.
        if (!days.contains(name))
            order << name;
        // Digits are appended in block order, so "bell:0123456" also demands that the blocks of
        // one task come in ascending days.
        days[name] += QString::number(b.day);
    }
    QStringList out;
    for (const QString &name : qAsConst(order))
        out << name + ':' + days.value(name);
    // Sorting by name makes the result independent of how blocks of different tasks are
    // interleaved in the week.
    out.sort();
    return out;
}

} // namespace

// Each slot ending in _data fills a table, and the slot of the same name runs once per row. The
// tests call the schedule functions directly with JSON built above, so neither a window nor a
// device is involved.
class TestWeekSchedule : public QObject
{
    Q_OBJECT

private slots:
    void days_data()
    {
        // plans and tasks are the input, expected is in the format of placed(), and timeErrors
        // holds the names of tasks whose times cannot be used.
        QTest::addColumn<QJsonArray>("plans");
        QTest::addColumn<QJsonArray>("tasks");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("timeErrors");
        const QJsonObject daily = task("bell", "08:00:00", "08:01:00");

        QTest::newRow("every day") << QJsonArray{plan(2)} << QJsonArray{daily}
                                   << QStringList{"bell:0123456"} << QStringList();
        // The start date is inclusive: 6 March is the Wednesday, day 2, and the digits begin with
        // 2.
        QTest::newRow("plan starts on Wednesday")
            << QJsonArray{plan(2, "2024-03-06")} << QJsonArray{daily} << QStringList{"bell:23456"}
            << QStringList();
        // The end date is exclusive: 7 March is Thursday, day 3, so day 2 is the last one placed.
        QTest::newRow("plan ends on Thursday, which it does not run")
            << QJsonArray{plan(2, "2024-01-01", "2024-03-07")} << QJsonArray{daily}
            << QStringList{"bell:012"} << QStringList();
        // The boundary case of the exclusive end: a plan ending on the Monday itself has no day
        // left in this week.
        QTest::newRow("plan over before the week")
            << QJsonArray{plan(2, "2024-01-01", "2024-03-04")} << QJsonArray{daily} << QStringList()
            << QStringList();
        QTest::newRow("disabled plan") << QJsonArray{plan(2, "2024-01-01", "2024-12-31", 0)}
                                       << QJsonArray{daily} << QStringList() << QStringList();
        // Only status 1 counts as enabled, so a test for "not zero" would fail here.
        QTest::newRow("plan status 2 is not enabled")
            << QJsonArray{plan(2, "2024-01-01", "2024-12-31", 2)} << QJsonArray{daily}
            << QStringList() << QStringList();
        QTest::newRow("disabled task")
            << QJsonArray{plan(2)}
            << QJsonArray{daily, task("off", "09:00:00", "09:01:00", "0000000", "100000", 0)}
            << QStringList{"bell:0123456"} << QStringList();
        // Plan id 7 matches nothing in the list. Such a task is left out silently and is not
        // reported as a time error.
        QTest::newRow("task of an unknown plan")
            << QJsonArray{plan(2)}
            << QJsonArray{task("lost", "09:00:00", "09:01:00", "0000000", "100000", 1, 7)}
            << QStringList() << QStringList();
        QTest::newRow("weekend masked")
            << QJsonArray{plan(2)} << QJsonArray{task("school", "08:00:00", "08:01:00", "0000011")}
            << QStringList{"school:01234"} << QStringList();
        QTest::newRow("Monday and Sunday masked")
            << QJsonArray{plan(2)} << QJsonArray{task("mid", "08:00:00", "08:01:00", "1000001")}
            << QStringList{"mid:12345"} << QStringList();
        // Days beyond the end of the mask count as not masked: "11" removes days 0 and 1 and
        // leaves 2 to 6.
        QTest::newRow("short mask masks only its days")
            << QJsonArray{plan(2)} << QJsonArray{task("short", "08:00:00", "08:01:00", "11")}
            << QStringList{"short:23456"} << QStringList();
        QTest::newRow("every day masked")
            << QJsonArray{plan(2)} << QJsonArray{task("never", "08:00:00", "08:01:00", "1111111")}
            << QStringList() << QStringList();
        // A task is not carried over midnight. 23:00 to 01:00 yields no block at all, while the
        // valid task beside it is still placed.
        QTest::newRow("end before start is an error")
            << QJsonArray{plan(2)} << QJsonArray{daily, task("night", "23:00:00", "01:00:00")}
            << QStringList{"bell:0123456"} << QStringList{"night"};
        QTest::newRow("end equal to start is an error")
            << QJsonArray{plan(2)} << QJsonArray{task("zero", "08:00:00", "08:00:00")}
            << QStringList() << QStringList{"zero"};
        QTest::newRow("unreadable time is an error")
            << QJsonArray{plan(2)} << QJsonArray{task("bad", "8 Uhr", "09:00:00")} << QStringList()
            << QStringList{"bad"};
        // The same times as in the night row above, but the plan is disabled. Whether a task runs
        // this week is decided before its times are reported.
        QTest::newRow("an error that would not run this week is not listed")
            << QJsonArray{plan(2, "2024-01-01", "2024-12-31", 0)}
            << QJsonArray{task("night", "23:00:00", "01:00:00")} << QStringList() << QStringList();
    }
    void days()
    {
        QFETCH(QJsonArray, plans);
        QFETCH(QJsonArray, tasks);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, timeErrors);
        // someDay is a Wednesday, so the check of monday below shows that a date within the week
        // is taken back to its Monday.
        const WeekSchedule week = weekSchedule(plans, tasks, someDay);
        QCOMPARE(week.monday, QDate(2024, 3, 4));
        QCOMPARE(placed(week), expected);
        QStringList errors;
        // Each faulty task is expected once, not once per day: "night" would run on seven days but
        // appears as a single name.
        for (const QJsonObject &t : week.timeErrors)
            errors << t.value("name").toString();
        QCOMPARE(errors, timeErrors);
    }

    void conflicts_data()
    {
        QTest::addColumn<QJsonArray>("tasks");
        QTest::addColumn<QStringList>("expected");
        // Keeping the tasks to Monday gives one line per colliding pair; with an empty mask each
        // pair would be listed seven times.
        const char *monday = "0111111";
        // The text shows the common span, from the later start to the earlier end: 08:05 from b
        // and 08:10 from a. The zone strings share the second position.
        QTest::newRow("overlap on a shared zone")
            << QJsonArray{task("a", "08:00:00", "08:10:00", monday, "110000"),
                          task("b", "08:05:00", "08:20:00", monday, "010000")}
            << QStringList{"周一 3月4日 08:05:00-08:10:00 a / b"};
        QTest::newRow("overlap on disjoint zones")
            << QJsonArray{task("a", "08:00:00", "08:10:00", monday, "110000"),
                          task("b", "08:05:00", "08:20:00", monday, "001111")}
            << QStringList();
        QTest::newRow("identical times")
            << QJsonArray{task("a", "08:00:00", "08:10:00", monday, "000001"),
                          task("b", "08:00:00", "08:10:00", monday, "000001")}
            << QStringList{"周一 3月4日 08:00:00-08:10:00 a / b"};
        // Both use the default zone, so only the times keep them apart. The end is exclusive, and
        // touching at 08:10 leaves a common span of zero length.
        QTest::newRow("one ends as the other starts")
            << QJsonArray{task("a", "08:00:00", "08:10:00", monday),
                          task("b", "08:10:00", "08:20:00", monday)}
            << QStringList();
        QTest::newRow("one inside the other")
            << QJsonArray{task("long", "08:00:00", "09:00:00", monday),
                          task("short", "08:20:00", "08:30:00", monday)}
            << QStringList{"周一 3月4日 08:20:00-08:30:00 long / short"};
        // "000000" has no position in common even with "111111", so identical times do not matter
        // here.
        QTest::newRow("a task without zones collides with nothing")
            << QJsonArray{task("a", "08:00:00", "08:10:00", monday, "000000"),
                          task("b", "08:00:00", "08:10:00", monday, "111111")}
            << QStringList();
        QTest::newRow("different days") << QJsonArray{task("a", "08:00:00", "08:10:00", "0111111"),
                                                      task("b", "08:00:00", "08:10:00", "1011111")}
                                        << QStringList();
        // Conflicts are formed per pair, not per group: a ends at 08:30 and limits its spans with
        // b and c, while b and c go on together until 08:40.
        QTest::newRow("three at once, each pair once")
            << QJsonArray{task("a", "08:00:00", "08:30:00", monday),
                          task("b", "08:10:00", "08:40:00", monday),
                          task("c", "08:20:00", "08:50:00", monday)}
            << QStringList{"周一 3月4日 08:10:00-08:30:00 a / b",
                           "周一 3月4日 08:20:00-08:30:00 a / c",
                           "周一 3月4日 08:20:00-08:40:00 b / c"};
        // A pair that meets daily gives one conflict per day, in day order. Month and day are
        // written without leading zeros, as the step from 9 to 10 shows.
        QTest::newRow("every day of the week")
            << QJsonArray{task("a", "23:00:00", "23:59:59", "0000000"),
                          task("b", "23:30:00", "23:59:59", "0000000")}
            << QStringList{
                   "周一 3月4日 23:30:00-23:59:59 a / b", "周二 3月5日 23:30:00-23:59:59 a / b",
                   "周三 3月6日 23:30:00-23:59:59 a / b", "周四 3月7日 23:30:00-23:59:59 a / b",
                   "周五 3月8日 23:30:00-23:59:59 a / b", "周六 3月9日 23:30:00-23:59:59 a / b",
                   "周日 3月10日 23:30:00-23:59:59 a / b"};
    }
    void conflicts()
    {
        QFETCH(QJsonArray, tasks);
        QFETCH(QStringList, expected);
        const WeekSchedule week = weekSchedule({plan(2)}, tasks, someDay);
        QStringList texts;
        for (const ScheduleConflict &c : week.conflicts)
            texts << conflictText(week, c);
        // The lists are compared in order, so the sequence of the conflicts is part of what is
        // tested.
        QCOMPARE(texts, expected);
        // Exactly the blocks of a conflict are marked.
        QSet<int> inConflict;
        // first and second are indexes into week.blocks. Collecting them in a set lets the loop
        // below fail both for a block in a conflict that is not marked and for a marked block
        // without a conflict.
        for (const ScheduleConflict &c : week.conflicts)
            inConflict << c.first << c.second;
        for (int i = 0; i < week.blocks.size(); ++i)
            QCOMPARE(week.blocks[i].conflicting, inConflict.contains(i));
    }

    // With the device's output zones switched off ("输出分区是否生效"), zones keep nothing
    // apart: every overlap of a day is a conflict.
    void conflictsWithoutZones_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<int>("conflicts");
        QTest::newRow("zones in effect") << QJsonObject{{"isfenqu", "1"}} << 0;
        QTest::newRow("zones in effect, as a number") << QJsonObject{{"isfenqu", 1}} << 0;
        QTest::newRow("zones off") << QJsonObject{{"isfenqu", "0"}} << 2;
        QTest::newRow("zones off, as a number") << QJsonObject{{"isfenqu", 0}} << 2;
        // Without the setting, zones are taken to be in effect, as they are when weekSchedule() is
        // called without options.
        QTest::newRow("not known") << QJsonObject() << 0;
    }
    void conflictsWithoutZones()
    {
        QFETCH(QJsonObject, config);
        QFETCH(int, conflicts);
        const char *monday = "0111111";
        // By time alone a and b meet from 08:05 to 08:10, and b and c from 08:15 to 08:20, while a
        // is over before c starts. That makes two conflicts with zones off; with zones on, no two
        // of the strings share a position.
        const QJsonArray tasks{task("a", "08:00:00", "08:10:00", monday, "110000"),
                               task("b", "08:05:00", "08:20:00", monday, "001111"),
                               task("c", "08:15:00", "08:30:00", monday, "000000")};
        const WeekSchedule week = weekSchedule({plan(2)}, tasks, someDay, weekOptions(config));
        QCOMPARE(week.conflicts.size(), conflicts);
    }

    // Numbers the device sends as text read as numbers; play mode 0 shows on the block.
    void numbersAsTextAndPlayModes()
    {
        QJsonObject p = plan(3);
        p["id"] = "3";
        p["status"] = "1";
        QJsonObject t = task("bell", "08:00:00", "08:01:00", "0111111", "100000", 1, 3);
        t["plantid"] = "3";
        t["task_status"] = "1";
        t["playmode"] = "0";
        // The plan number stays numeric here while the plan's own id is the text "3", so the two
        // forms have to match each other. The text "0" as status must still switch the task off.
        QJsonObject off = task("off", "09:00:00", "09:01:00", "0111111", "100000", 1, 3);
        off["task_status"] = "0";
        QJsonObject cut = task("cut", "10:00:00", "10:01:00", "0111111", "100000", 1, 3);
        cut["playmode"] = 1;
        const WeekSchedule week = weekSchedule({p}, {t, off, cut}, someDay);
        // The extra parentheses keep the comma inside the braces from being read as another macro
        // argument.
        QCOMPARE(placed(week), (QStringList{"bell:0", "cut:0"}));
        // The index is fixed because "off" produces no block: bell is block 0 and cut is block 1.
        // Only play mode 0 adds the suffix to the label.
        QCOMPARE(blockLabel(week.blocks[0]), QString("bell（播完为止）"));
        QVERIFY(week.blocks[0].notCutAtEnd);
        QCOMPARE(blockLabel(week.blocks[1]), QString("cut"));
    }

    void deviceClock()
    {
        // The trailing zone name does not shift the time: the expected value is 10:00 in local
        // time, whatever zone the computer uses.
        QCOMPARE(deviceClockOf({{"time", "2024-03-06 10:00:00 CST"}}),
                 QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
        // Unreadable or absent time gives an invalid QDateTime, which callers can tell from a real
        // clock reading.
        QVERIFY(!deviceClockOf({{"time", "soon"}}).isValid());
        QVERIFY(!deviceClockOf({}).isValid());
    }

    void clockTextCoversTheWholeDay()
    {
        QCOMPARE(clockText(0), QString("00:00:00"));
        QCOMPARE(clockText(8 * 3600 + 5 * 60 + 7), QString("08:05:07"));
        // 86400 is the end of the day, one second past the last value a QTime can hold, and it
        // must not wrap to 00:00:00.
        QCOMPARE(clockText(86400), QString("24:00:00"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWeekSchedule)
#include "tst_weekschedule.moc"
