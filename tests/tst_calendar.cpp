// The school calendar's reader and its compiler into a device's plans, as pure functions.
#include "calendar/calendarcompiler.h"
#include "calendar/calendarconflicts.h"
#include "calendar/icsimport.h"
#include "support/planrecord.h"

#include <QtTest>

namespace
{

// Builds one task record in the device's JSON form. The mask has seven characters, Monday first,
// and a 0 marks a day the task runs, so 0000011 runs Monday to Friday. In zones it is the 1 that
// counts: 100000 plays on the first zone only. The end is the first six characters of the start
// plus 30, so 08:00:00 ends at 08:00:30; the start has to be in HH:mm:ss form with its seconds
// below 30.
QJsonObject task(int id, int plan, const QString &name, const QString &start, const QString &mask,
                 const QString &zones = "111111")
{
    return {{"id", id},           {"plantid", plan},
            {"name", name},       {"playmode", 1},
            {"starttime", start}, {"endtime", start.left(6) + "30"},
            {"task_status", 1},   {"mask", mask},
            {"fenqu", zones},     {"files", "YmVsbA==.mp3"},
            {"iswaring", false},  {"isplaying", false}};
}

// A device with a default plan (one task at 06:00), the term plan 作息 (a weekday bell, a
// Monday-only assembly, a weekend task) and the special plan 考试.
const QJsonArray devicePlans{plan(1, "默认方案"), plan(2, "作息"), plan(3, "考试")};
// The second argument ties a task to a plan's id. The task counts expected by the tests below come
// from this table: a copy of plan 2 holds three tasks and a copy of plan 3 holds one, so a task
// added here changes those numbers.
const QJsonArray deviceTasks{
    task(1, 1, "起床", "06:00:00", "0000000"), task(2, 2, "上课", "08:00:00", "0000011"),
    task(3, 2, "升旗", "07:50:00", "0111111"), task(4, 2, "周末", "10:00:00", "1111100"),
    task(5, 3, "开考", "09:00:00", "0000011")};

// Reads a calendar that the calling test expects to be valid. A problem is only logged, not turned
// into a failure here; the reader leaves its output alone when it refuses a text, so the caller
// then gets an empty calendar and fails on its own comparisons.
SchoolCalendar calendarOf(const QString &text)
{
    SchoolCalendar cal;
    const CalendarProblem p = readCalendar(text, &cal);
    if (!p.isEmpty())
        qWarning() << p.text();
    return cal;
}

// "name start end tasks", end not run, MMdd dates.
QStringList plansText(const CalendarCompilation &c)
{
    QStringList out;
    for (const CompiledPlan &p : c.plans)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(p.name, p.start.toString("MMdd"), p.end.toString("MMdd"))
                   .arg(p.tasks.size());
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for a slot from the one with the
// same name plus _data. The names passed to QFETCH have to match the columns added there.
class TestCalendar : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        const QString term = "学期 2026-09-01 2027-01-22 作息\n";
        QTest::newRow("unknown word") << term + "暑假 2026-10-01" << 2 << "unknown word \"暑假\"";
        QTest::newRow("word after a holiday")
            << term + "放假 2026-10-01 2026-10-02 国庆" << 2 << "unknown word \"国庆\"";
        QTest::newRow("unknown weekday") << term + "补班 2026-10-10 周八" << 2 << "unknown word";
        QTest::newRow("no weekday") << term + "补班 2026-10-10" << 2 << "needs the weekday";
        // 2026 is not a leap year. A well-formed date that the calendar lacks gets a different
        // message from text that has no date form, as in the row with slashes.
        QTest::newRow("no such date")
            << term + "放假 2026-02-29" << 2 << "the date 2026-02-29 does not exist";
        QTest::newRow("no such date in the term")
            << "学期 2026-09-01 2026-09-31 作息" << 1 << "the date 2026-09-31 does not exist";
        QTest::newRow("not a date") << term + "放假 2026/10/01" << 2 << "is not a date";
        QTest::newRow("end before start")
            << term + "放假 2026-10-07 2026-10-01" << 2 << "ends (2026-10-01) before it starts";
        QTest::newRow("no term") << "放假 2026-10-01" << 0 << "no term";
        QTest::newRow("two terms") << term + term << 2 << "a second term";
        // Both ends of a term count, so this one would hold 1 September twice. Compiled plan names
        // carry only month and day, which would not tell those two days apart.
        QTest::newRow("term over a year")
            << "学期 2026-09-01 2027-09-01 作息" << 1 << "longer than a year";
        QTest::newRow("term without a plan")
            << "学期 2026-09-01 2027-01-22" << 1 << "needs the name";
        QTest::newRow("two special days on one date")
            << term + "特殊 2026-12-16 2026-12-18 考试\n特殊 2026-12-18 运动会" << 3
            << "2026-12-18 is a special day already (line 2)";
        QTest::newRow("make-up day outside the term")
            << term + "补班 2026-08-29 周一" << 2 << "outside the term";
        QTest::newRow("make-up day on a holiday")
            << term + "放假 2026-10-01 2026-10-07\n补班 2026-10-03 周一" << 3 << "is a holiday";
        QTest::newRow("make-up day on a special day")
            << term + "补班 2026-12-16 周一\n特殊 2026-12-16 考试" << 2 << "is a special day";
        QTest::newRow("two make-up days on one date")
            << term + "补班 2026-10-10 周一\n补班 2026-10-10 周二" << 3 << "a make-up day already";
        QTest::newRow("special plan is the term plan")
            << term + "特殊 2026-12-16 作息" << 2 << "is the term plan";
    }

    void refusals()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        SchoolCalendar cal;
        // One entry is put in beforehand so that the size check at the end can show a refused text
        // neither clears nor extends the caller's calendar.
        cal.entries << CalendarEntry{}; // must be left alone
        const CalendarProblem p = readCalendar(text, &cal);
        QCOMPARE(p.line, line);
        QVERIFY2(p.reason.contains(reason), qPrintable(p.reason));
        QCOMPARE(cal.entries.size(), 1);
    }

    // Reading and writing back keeps comments, blank lines and the order of entries, while the
    // spelling is made uniform: 2026-9-1 gains its zeros, 星期一 becomes 周一, full-width digits become
    // plain ones, and the byte order mark and carriage returns go.
    void textKeepsCommentsAndOrder()
    {
        const QString text = QString(QChar(0xfeff)) +
                             "# 秋季\n"
                             "学期 2026-9-1 2027-01-22 本学期 作息   # the term\r\n"
                             "\n"
                             "补班 2026-10-10 星期一\n"
                             "放假 ２０２６－１０－０１ 2026-10-07\n" // full-width, as typed
                             "特殊 2026-12-16 考试\n"
                             // a one-day special whose plan is named by a date
                             "特殊 2026-12-17 2026-12-17 2026-06-18 补考\n"
                             "# end\n";
        SchoolCalendar cal;
        QVERIFY(readCalendar(text, &cal).isEmpty());
        // Comment lines and blank lines are kept but do not count as entries: the nine lines of
        // text give one term, one make-up day, one holiday and two special entries.
        QCOMPARE(cal.entries.size(), 5);
        // A plan name may contain a space, so everything after the dates and before the comment
        // belongs to it.
        QCOMPARE(cal.term()->plan, QString("本学期 作息"));
        QCOMPARE(cal.entries[1].weekday, 1);
        QCOMPARE(cal.entries[1].line, 4);
        // An entry with a single date gets that date as its last day too, so code that uses the
        // range needs no separate case.
        QCOMPARE(cal.entries[3].last, QDate(2026, 12, 16));
        // The special day on 2026-12-16 is written with one date, but the one on 2026-12-17 keeps
        // both. With only one, 2026-06-18 from the plan's name would stand where the end date
        // goes, and the text would no longer read back.
        QCOMPARE(calendarText(cal), QString("# 秋季\n"
                                            "学期 2026-09-01 2027-01-22 本学期 作息  # the term\n"
                                            "\n"
                                            "补班 2026-10-10 周一\n"
                                            "放假 2026-10-01 2026-10-07\n"
                                            "特殊 2026-12-16 考试\n"
                                            "特殊 2026-12-17 2026-12-17 2026-06-18 补考\n"
                                            "# end\n"));
        // The written text has to be a fixed point: reading it and writing it again changes
        // nothing.
        SchoolCalendar again;
        QVERIFY(readCalendar(calendarText(cal), &again).isEmpty());
        QCOMPARE(calendarText(again), calendarText(cal));
    }

    void checkLines()
    {
        // The special days overlap the holiday on 1 and 2 October, which the reader accepts,
        // although it refuses a make-up day on a holiday. Only 3 October is left as a special day.
        // Ordinary days get no line in the result.
        const SchoolCalendar cal = calendarOf("学期 2026-09-28 2026-10-20 作息\n"
                                              "放假 2026-10-01 2026-10-02\n"
                                              "补班 2026-10-10 周五\n"
                                              "特殊 2026-10-01 2026-10-03 考试\n");
        // The holiday wins over the special day it overlaps.
        QCOMPARE(calendarCheckLines(cal),
                 QStringList({"2026-10-01 周四 放假", "2026-10-02 周五 放假",
                              "2026-10-03 周六 特殊 考试", "2026-10-10 周六 补班（按周五）"}));
        // Both edges of the term are tested: the day before its first day is outside, while its
        // last day still belongs to it.
        QCOMPARE(calendarDay(cal, QDate(2026, 9, 27)).kind, CalendarDay::Outside);
        QCOMPARE(calendarDay(cal, QDate(2026, 10, 20)).kind, CalendarDay::Ordinary);
    }

    // An all-day DTEND is the first day after the event, so 20261001 to 20261008 gives a holiday
    // through 7 October, and an event without DTEND lasts one day. The event every four weeks
    // falls on 2 September, 30 September (removed by EXDATE), 28 October and 25 November; RDATE
    // adds 4 November and names 25 November again, which still gives one holiday.
    void importsIcs()
    {
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//school//EN\r\n"
                               "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:国庆节\r\n"
                               "DTSTART;VALUE=DATE:20261001\r\nDTEND;VALUE=DATE:20261008\r\n"
                               "END:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:家长会\r\n"
                               "DTSTART:20261020T140000\r\nDTEND:20261020T160000\r\n"
                               "END:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:校庆\r\n"
                               "DTSTART;VALUE=DATE:20261111\r\n"
                               "END:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:4\r\nSUMMARY:周三下午\r\n"
                               "DTSTART;VALUE=DATE:20260902\r\nDTEND;VALUE=DATE:20260903\r\n"
                               "RRULE:FREQ=WEEKLY;INTERVAL=4\r\nEXDATE;VALUE=DATE:20260930\r\n"
                               "RDATE;VALUE=DATE:20261104,20261125\r\n"
                               "END:VEVENT\r\n"
                               // Monthly since 1940: more than a thousand times before the term.
                               "BEGIN:VEVENT\r\nUID:6\r\nSUMMARY:月中\r\n"
                               "DTSTART;VALUE=DATE:19400915\r\nRRULE:FREQ=MONTHLY\r\n"
                               "EXDATE;VALUE=DATE:20261015\r\nEND:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:5\r\nSUMMARY:暑假\r\n"
                               "DTSTART;VALUE=DATE:20270701\r\nDTEND;VALUE=DATE:20270901\r\n"
                               "END:VEVENT\r\nEND:VCALENDAR\r\n";
        // The two dates bound the search: the summer event of 2027 lies beyond them and is dropped
        // without a note.
        const IcsImport got = importIcs(ics, QDate(2026, 9, 1), QDate(2026, 11, 30));
        QVERIFY(got.error.isEmpty());
        QStringList lines;
        for (const CalendarEntry &e : got.holidays)
            lines << entryText(e);
        // The holidays come out by date, not in the order of the events, so those of the two
        // repeating events are mixed in with the rest. Each summary becomes the comment of its
        // entry.
        QCOMPARE(lines,
                 QStringList({"放假 2026-09-02  # 周三下午", "放假 2026-09-15  # 月中",
                              "放假 2026-10-01 2026-10-07  # 国庆节", "放假 2026-10-28  # 周三下午",
                              "放假 2026-11-04  # 周三下午", "放假 2026-11-11  # 校庆",
                              "放假 2026-11-15  # 月中", "放假 2026-11-25  # 周三下午"}));
        // An event with a time of day is no holiday, and the user is told that it was skipped.
        QCOMPARE(got.notes,
                 QStringList({"skipped \"家长会\" on 2026-10-20: it has a time of day"}));
        QVERIFY(
            !importIcs("no calendar here", QDate(2026, 9, 1), QDate(2026, 11, 30)).error.isEmpty());
    }

    // What the calendar dialog imports, it saves as a file it can open again.
    void importedHolidaysReadBack_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("holiday");
        QTest::newRow("a duration past year 9999")
            << QByteArray("DTSTART;VALUE=DATE:20261120\r\nDURATION:P99999999W\r\n")
            << "放假 2026-11-20 9999-12-31  # 长假";
        QTest::newRow("an end in year 9999")
            << QByteArray("DTSTART;VALUE=DATE:20261120\r\nDTEND;VALUE=DATE:99991231\r\n")
            << "放假 2026-11-20 9999-12-30  # 长假";
        QTest::newRow("a start in the first century")
            << QByteArray("DTSTART;VALUE=DATE:00010101\r\nDTEND;VALUE=DATE:20260903\r\n")
            << "放假 0001-01-01 2026-09-02  # 长假";
    }
    void importedHolidaysReadBack()
    {
        QFETCH(QByteArray, event);
        QFETCH(QString, holiday);
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//school//EN\r\n"
                               "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:长假\r\n" +
                               event + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        SchoolCalendar cal = calendarOf("学期 2026-09-01 2026-11-30 作息\n");
        // The dates given here choose which events are taken but do not trim them: the holidays
        // keep days far outside the term.
        const IcsImport got = importIcs(ics, QDate(2026, 9, 1), QDate(2026, 11, 30));
        QCOMPARE(got.holidays.size(), 1);
        QCOMPARE(entryText(got.holidays.first()), holiday);
        // The term has to be in the calendar already, since a text without one is refused when it
        // is read back.
        cal.entries << got.holidays;
        SchoolCalendar again;
        const CalendarProblem p = readCalendar(calendarText(cal), &again);
        QVERIFY2(p.isEmpty(), qPrintable(p.text()));
        QCOMPARE(calendarText(again), calendarText(cal));
    }

    // Each expected string has the form made by plansText. A plan is named after its template, or
    // 补班 for a make-up day, followed by the month and day it starts on. The plans come in date
    // order and together cover the term except for its holidays.
    void compile_data()
    {
        QTest::addColumn<QString>("entries"); // after the term line
        QTest::addColumn<QString>("term");    // "first last"
        QTest::addColumn<QStringList>("plans");
        const QString sept = "2026-09-01 2026-09-30";
        QTest::newRow("no entries") << "" << sept << QStringList{"作息·0901 0901 1001 3"};
        QTest::newRow("holiday at the start")
            << "放假 2026-09-01 2026-09-03" << sept << QStringList{"作息·0904 0904 1001 3"};
        QTest::newRow("holiday at the end")
            << "放假 2026-09-28 2026-09-30" << sept << QStringList{"作息·0901 0901 0928 3"};
        QTest::newRow("holiday in the middle")
            << "放假 2026-09-10" << sept
            << QStringList{"作息·0901 0901 0910 3", "作息·0911 0911 1001 3"};
        // Holidays that touch leave no days between them, so no empty plan may appear there.
        QTest::newRow("two holidays back to back")
            << "放假 2026-09-10 2026-09-12\n放假 2026-09-13 2026-09-14" << sept
            << QStringList{"作息·0901 0901 0910 3", "作息·0915 0915 1001 3"};
        QTest::newRow("overlapping holidays")
            << "放假 2026-09-10 2026-09-14\n放假 2026-09-12 2026-09-16" << sept
            << QStringList{"作息·0901 0901 0910 3", "作息·0917 0917 1001 3"};
        // A holiday may reach beyond the term, unlike a make-up day; only the part inside the term
        // has an effect.
        QTest::newRow("holidays past both edges")
            << "放假 2026-08-20 2026-09-02\n放假 2026-09-29 2026-10-08" << sept
            << QStringList{"作息·0903 0903 0929 3"};
        // No plan at all is a valid result, not a problem: compile() still expects no error and
        // the term plan among the templates.
        QTest::newRow("holiday covering the term")
            << "放假 2026-08-01 2026-10-31" << sept << QStringList{};
        // The count falls to 2 because only tasks that run on a Monday are copied: the weekday
        // bell and the assembly, not the weekend task.
        QTest::newRow("make-up Saturday as Monday")
            << "补班 2026-09-12 周一" << sept
            << QStringList{"作息·0901 0901 0912 3", "补班·0912 0912 0913 2",
                           "作息·0913 0913 1001 3"};
        QTest::newRow("make-up weekday as Saturday")
            << "补班 2026-09-16 周六" << sept
            << QStringList{"作息·0901 0901 0916 3", "补班·0916 0916 0917 1",
                           "作息·0917 0917 1001 3"};
        QTest::newRow("make-up on the term's first day")
            << "补班 2026-09-01 周一" << sept
            << QStringList{"补班·0901 0901 0902 2", "作息·0902 0902 1001 3"};
        QTest::newRow("special days inside the term")
            << "特殊 2026-09-16 2026-09-18 考试" << sept
            << QStringList{"作息·0901 0901 0916 3", "考试·0916 0916 0919 1",
                           "作息·0919 0919 1001 3"};
        QTest::newRow("special days next to a holiday")
            << "放假 2026-09-14 2026-09-15\n特殊 2026-09-16 2026-09-17 考试" << sept
            << QStringList{"作息·0901 0901 0914 3", "考试·0916 0916 0918 1",
                           "作息·0918 0918 1001 3"};
        // The holiday on the 28th splits the special days into two plans of the same template,
        // kept apart by the start date in their names. The second piece stops at the term's last
        // day, not on 5 October.
        QTest::newRow("special days cut by a holiday and the term's end")
            << "特殊 2026-09-27 2026-10-05 考试\n放假 2026-09-28" << sept
            << QStringList{"作息·0901 0901 0927 3", "考试·0927 0927 0928 1",
                           "考试·0929 0929 1001 1"};
        // A term range copies all three tasks even if some of them cannot run in it: this day is a
        // Wednesday, and the weekend task is still there.
        QTest::newRow("one-day term")
            << ""
            << "2026-09-16 2026-09-16" << QStringList{"作息·0916 0916 0917 3"};
        QTest::newRow("one-day term that is a holiday") << "放假 2026-09-16"
                                                        << "2026-09-16 2026-09-16" << QStringList{};
        // The name holds no year, so the order of the plans has to come from full dates: 1228
        // stands before 0104.
        QTest::newRow("term across the new year")
            << "放假 2027-01-01 2027-01-03"
            << "2026-12-28 2027-01-08"
            << QStringList{"作息·1228 1228 0101 3", "作息·0104 0104 0109 3"};
    }

    void compile()
    {
        QFETCH(QString, entries);
        QFETCH(QString, term);
        QFETCH(QStringList, plans);
        const SchoolCalendar cal = calendarOf("学期 " + term + " 作息\n" + entries);
        const CalendarCompilation c = compileCalendar(cal, devicePlans, deviceTasks);
        QVERIFY2(c.problem.isEmpty(), qPrintable(c.problem.text()));
        QCOMPARE(plansText(c), plans);
        QCOMPARE(c.templates.first(), QString("作息"));
        // The same calendar gives the same plans.
        QCOMPARE(plansText(compileCalendar(cal, devicePlans, deviceTasks)), plans);
    }

    // A make-up day picks the tasks whose mask has a 0 on the weekday it stands for, then gives
    // each copy a mask with a 0 only on the real weekday. For Saturday as Monday, 0000011 and
    // 0111111 have a 0 in first place, and both become 1111101.
    void copiedTaskMasks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("tasks"); // "name mask" of the calendar's second plan
        // 2026-09-12 is a Saturday, 2026-09-16 a Wednesday.
        QTest::newRow("Saturday as Monday: the weekday bell and the assembly")
            << "补班 2026-09-12 周一" << QStringList{"上课 1111101", "升旗 1111101"};
        QTest::newRow("Wednesday as Sunday: the weekend task only")
            << "补班 2026-09-16 周日" << QStringList{"周末 1101111"};
        QTest::newRow("special days: the special plan's tasks as they are")
            << "特殊 2026-09-16 考试" << QStringList{"开考 0000011"};
        QTest::newRow("term range: every task as it is")
            << "放假 2026-09-01" << QStringList{"上课 0000011", "升旗 0111111", "周末 1111100"};
    }

    void copiedTaskMasks()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, tasks);
        const SchoolCalendar cal = calendarOf("学期 2026-09-01 2026-09-30 作息\n" + entry);
        const CalendarCompilation c = compileCalendar(cal, devicePlans, deviceTasks);
        QVERIFY(!c.plans.isEmpty());
        const CompiledPlan *p = &c.plans.first(); // the calendar's own day, else the range
        // Term ranges may stand before and after the day being tested, so the plan is chosen by
        // its kind, not by its position. With no such plan, the first range stays chosen.
        for (const CompiledPlan &q : c.plans)
            if (q.kind != CompiledPlan::TermDays)
                p = &q;
        // The source of a compiled task is an index into the tasks of its template, not into the
        // device's full list: 开考 is number 0 here but number 4 in deviceTasks.
        const QList<QJsonObject> source =
            tasksOfPlan(deviceTasks, templatePlan(devicePlans, p->templateName));
        QStringList got;
        for (const CompiledTask &t : p->tasks)
            got << source[t.source].value("name").toString() + ' ' + t.mask;
        QCOMPARE(got, tasks);
    }

    // These calendars read without a problem and fail only against the device. Plan names have to
    // match in full, so 作息 does not serve for 作息表, and the default plan is refused although the
    // device has it.
    void deviceRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no term plan")
            << "学期 2026-09-01 2026-09-30 作息表" << 1 << "the device has no plan 作息表";
        QTest::newRow("no special plan")
            << "学期 2026-09-01 2026-09-30 作息\n\n特殊 2026-09-16 运动会" << 3
            << "the device has no plan 运动会";
        QTest::newRow("the default plan is no template")
            << "学期 2026-09-01 2026-09-30 默认方案" << 1 << "the device has no plan 默认方案";
    }

    void deviceRefusals()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        const CalendarCompilation c = compileCalendar(calendarOf(text), devicePlans, deviceTasks);
        QCOMPARE(c.problem.line, line);
        QCOMPARE(c.problem.reason, reason);
        // A refusal gives no plans at all, so a caller cannot end up with part of a calendar.
        QVERIFY(c.plans.isEmpty());
    }

    // A compiled name is a known template or 补班, then the dot and exactly four digits, with
    // nothing after them. 补班 counts though it is not in the list. A looser match would take a
    // user's own plan, such as the copy in the last check, for a compiled one.
    void compiledNames()
    {
        const QStringList templates{"作息", "考试"};
        QVERIFY(isCompiledPlanOf("作息·0901", templates));
        QVERIFY(isCompiledPlanOf("补班·1010", templates));
        QVERIFY(!isCompiledPlanOf("作息", templates));
        QVERIFY(!isCompiledPlanOf("作息·901", templates));
        QVERIFY(!isCompiledPlanOf("晚自习·0901", templates));
        QVERIFY(!isCompiledPlanOf("作息·0901 副本", templates));
    }

    // The lists the device would hold: templates disabled, earlier compiled plans left out,
    // the compiled plans enabled with their copies.
    void lists()
    {
        // Plan 9 stands for the result of an earlier compilation; it has to be gone from the new
        // list.
        QJsonArray plans = devicePlans;
        plans.append(plan(9, "作息·0801"));
        const SchoolCalendar cal = calendarOf("学期 2026-09-01 2026-09-30 作息\n放假 2026-09-10");
        const CompiledLists l =
            compiledLists(compileCalendar(cal, plans, deviceTasks), plans, deviceTasks);
        QStringList got;
        for (const QJsonValue &v : l.plans)
            got << v.toObject().value("name").toString() + ' ' +
                       QString::number(v.toObject().value("status").toInt());
        // Only the template that this calendar uses is switched off. 考试 appears in no entry and
        // keeps its status, as does the default plan.
        QCOMPARE(got,
                 QStringList({"默认方案 1", "作息 0", "考试 1", "作息·0901 1", "作息·0911 1"}));
        // The device's five tasks stay, and each of the two ranges around the holiday adds its own
        // copies of the three term tasks.
        QCOMPARE(l.tasks.size(), 5 + 3 + 3);
        // New ids start above the highest plan id on the device. That is 9, from the plan that is
        // left out, so its id is not used again.
        QCOMPARE(l.firstCompiledId, 10);
    }

    void conflicts()
    {
        QJsonArray tasks = deviceTasks;
        // The default plan's morning music runs into the weekday bell on zone 1.
        QJsonObject music = task(6, 1, "晨曲", "07:59:00", "0000000", "100000");
        // The music now ends at 08:00:10 instead of 07:59:30, which makes it overlap the bell from
        // 08:00:00 to 08:00:10.
        music.insert("endtime", "08:00:10");
        tasks.append(music);
        const SchoolCalendar cal = calendarOf("学期 2026-09-01 2026-09-30 作息\n放假 2026-09-10");
        const CalendarCompilation c = compileCalendar(cal, devicePlans, tasks);
        const QStringList found = calendarConflicts(cal, c, devicePlans, tasks);
        // Both compiled ranges clash with the music, but the same pair of tasks gives one line,
        // with the first day in full and the others as a count.
        QCOMPARE(found.size(), 1);
        // 21 weekdays in September after the holiday, the first on Tuesday the 1st.
        QCOMPARE(found.first(), QString("2026-09-01 周二 08:00:00-08:00:10 上课 (作息·0901) / 晨曲 "
                                        "(默认方案) and 20 more day(s)"));
        // Zones kept apart by the device: a task on other zones is no conflict.
        QJsonObject other = tasks[5].toObject();
        other.insert("fenqu", "000001");
        tasks[5] = other;
        // The bell plays on all six zones by default, so moving the music to the last zone is not
        // enough; the bell has to be limited to the first two as well.
        QJsonObject bell = tasks[1].toObject();
        bell.insert("fenqu", "110000");
        tasks[1] = bell;
        // The calendar is compiled again because the compilation above was made from the tasks
        // before their zones were changed.
        QVERIFY(calendarConflicts(cal, compileCalendar(cal, devicePlans, tasks), devicePlans, tasks)
                    .isEmpty());
    }
};

// The tests need no window system, so this main creates a core application only. The moc file has
// to be included because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"
