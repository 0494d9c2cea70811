// The plan page's "校历" dialog through the window, against the device simulator.
#include "plans/calendardialog.h"
#include "plans/calendarmonthview.h"
#include "support/planrecord.h"
#include "support/windowfixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

namespace
{

// Zones are one character each, "1" for a zone that sounds: "100000" and "110000" share the first
// zone, "001100" shares none with them. The mask works the other way round, a "1" silences that
// weekday counted from Monday, so "0000011" rings Monday to Friday.
QJsonObject task(int id, int plan, const QString &name, const char *start, const char *end,
                 const char *zones)
{
    return {
        {"id", id},           {"plantid", plan},         {"name", name},      {"playmode", 1},
        {"starttime", start}, {"endtime", end},          {"task_status", 1},  {"mask", "0000011"},
        {"fenqu", zones},     {"files", "YmVsbA==.mp3"}, {"iswaring", false}, {"isplaying", false}};
}

// The default plan's morning music runs into the term plan's first bell on zone 1.
const QJsonObject seeded{
    {"config", QJsonObject{{"isfenqu", "1"}}},
    {"plans", QJsonArray{plan(1, "默认方案"), plan(2, "作息"), plan(3, "考试")}},
    {"tasks", QJsonArray{task(1, 1, "晨曲", "07:55:00", "08:00:30", "100000"),
                         task(2, 2, "上课", "08:00:00", "08:01:00", "110000"),
                         task(3, 3, "开考", "09:00:00", "09:01:00", "001100")}},
    {"files", QJsonArray{QJsonObject{{"utf8name", "bell"}, {"base64name", "YmVsbA==.mp3"}}}}};

// Five lines but four entries, because the heading comment is not an entry. The term is cut into
// six ranges: 0901-0930, 1008-1009, the make-up day 1010, 1011-1019, the exam 1020-1021 and
// 1022-1031. Names such as 作息·0901 and 考试·1020 below join the template's name to the month and day
// a range starts on.
const QString calendarFile = "# 秋季学期\n"
                             "学期 2026-09-01 2026-10-31 作息\n"
                             "放假 2026-10-01 2026-10-07  # 国庆\n"
                             "补班 2026-10-10 周一\n"
                             "特殊 2026-10-20 2026-10-21 考试\n";

} // namespace

// One fixture serves all the tests, while each test gets a new window. The dialog's widgets are
// found by object name, so renaming one in the form makes findChild return null here.
class TestCalendarDialog : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.137"};

    // A relative name lands in the current directory and replaces a file of that name, so each
    // test can write 校历.txt afresh. The file is closed when the function returns, so the text is
    // on disk before the caller hands the path to the dialog.
    QString write(const QString &name, const QString &text) const
    {
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        return QFileInfo(file).absoluteFilePath();
    }
    // The dialog is looked up among the window's children, so it lives no longer than the window
    // and the pointer must not be kept past cleanup(). It is null if the click opened none.
    CalendarDialog *openDialog()
    {
        f.click("pushButton_calendar");
        return f.window->findChild<CalendarDialog *>();
    }
    // Reads the simulator's state and not the window's, so it tells what the device really holds.
    QString statusOf(const QString &name) const
    {
        for (const QJsonValue &p : f.sim->state().value("plans").toArray())
            if (p.toObject().value("name").toString() == name)
                return QString::number(p.toObject().value("status").toInt());
        // Keeps a plan the device does not have apart from a disabled one, which gives "0".
        return "none";
    }

private slots:
    // The lists are set before the window opens, so that it starts with the seeded plans. A failed
    // check here makes Qt Test skip the test function.
    void init()
    {
        f.reset();
        f.sim->setState(seeded);
        QVERIFY(f.openWithDevice());
    }
    void cleanup() { f.window.reset(); }

    void showsTheFileAsTableAndMonths()
    {
        CalendarDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->openFile(write("校历.txt", calendarFile)));
        auto *table = dialog->findChild<QTableWidget *>("tableWidget_calendar");
        QCOMPARE(table->rowCount(), 4);
        // Rows follow the order of the entries, counted from 0: the term, the holiday, the make-up
        // day, the exam. Row 2 is therefore 2026-10-10.
        QCOMPARE(table->item(2, 0)->text(), QString("补班"));
        QCOMPARE(table->item(2, 3)->text(), QString("周一"));
        QCOMPARE(table->item(1, 4)->text(), QString("# 国庆"));
        // Two months of the term: September and October side by side.
        QVERIFY(dialog->monthView()->sizeHint().width() >= 2 * 7 * 26);
        const SchoolCalendar &cal = dialog->calendar();
        // 10-10 is a Saturday that rings as a Monday, 10-03 lies inside the holiday of 10-01 to
        // 10-07, and 10-20 is the first exam day.
        QCOMPARE(CalendarMonthView::dayMark(calendarDay(cal, QDate(2026, 10, 10))),
                 QString("按一"));
        QCOMPARE(CalendarMonthView::dayMark(calendarDay(cal, QDate(2026, 10, 3))), QString("休"));
        QCOMPARE(CalendarMonthView::dayMark(calendarDay(cal, QDate(2026, 10, 20))), QString("考"));

        // An imported day turned into a make-up day, then saved: comments and order kept.
        table->selectRow(1);
        // The enum value is used as the index, so the items of this box must stay in the order of
        // the enum.
        dialog->findChild<QComboBox *>("comboBox_calendar_kind")
            ->setCurrentIndex(CalendarEntry::MakeUp);
        dialog->findChild<QDateEdit *>("dateEdit_calendar_first")->setDate(QDate(2026, 10, 11));
        // Index 0 is Monday, so 4 gives the 周五 expected in the saved file.
        dialog->findChild<QComboBox *>("comboBox_calendar_weekday")->setCurrentIndex(4);
        dialog->findChild<QAbstractButton *>("pushButton_calendar_edit")->click();
        dialog->findChild<QAbstractButton *>("pushButton_calendar_save")->click();
        QFile saved("校历.txt");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The changed entry stays second although 10-11 comes after the 10-10 below it: saving
        // does not sort by date. The holiday's end, 10-07, is gone, since a make-up entry is a
        // single day.
        QCOMPARE(QString::fromUtf8(saved.readAll()), QString("# 秋季学期\n"
                                                             "学期 2026-09-01 2026-10-31 作息\n"
                                                             "补班 2026-10-11 周五  # 国庆\n"
                                                             "补班 2026-10-10 周一\n"
                                                             "特殊 2026-10-20 2026-10-21 考试\n"));
    }

    void refusesAFileItCannotRead()
    {
        CalendarDialog *dialog = openDialog();
        QVERIFY(dialog->openFile(write("校历.txt", calendarFile)));
        QVERIFY(!dialog->openFile(write("bad.txt", "学期 2026-09-01 2026-10-31 作息\n放暑假\n")));
        QVERIFY(f.prompts.texts().last().contains("line 2: unknown word \"放暑假\""));
        QCOMPARE(dialog->calendar().entries.size(), 4); // what was open stays
    }

    // A calendar saved before it was complete (here a second term) opens again with its problem
    // shown, and is not applied.
    void opensADraftWithItsProblem()
    {
        CalendarDialog *dialog = openDialog();
        QVERIFY(dialog->openFile(
            write("draft.txt", calendarFile + "学期 2026-11-01 2026-12-31 考试  # next\n")));
        QCOMPARE(dialog->calendar().entries.size(), 5);
        QCOMPARE(dialog->calendar().entries[4].comment, QString("# next"));
        QVERIFY(dialog->findChild<QLabel *>("label_calendar_status")
                    ->text()
                    .contains("校历有误：line 6: a second term"));
        dialog->findChild<QAbstractButton *>("pushButton_calendar_apply")->click();
        QVERIFY(f.prompts.texts().last().contains("a second term"));
        QCOMPARE(statusOf("作息"), QString("1")); // the device is left as it was
    }

    // Opening another file over edits not saved asks first; "no" keeps the edits.
    void unsavedEditsAreAskedAbout()
    {
        CalendarDialog *dialog = openDialog();
        QVERIFY(dialog->openFile(write("校历.txt", calendarFile)));
        const QString other = write("other.txt", "学期 2026-09-01 2026-09-30 作息\n");
        auto *open = dialog->findChild<QAbstractButton *>("pushButton_calendar_open");
        dialog->findChild<QTableWidget *>("tableWidget_calendar")->selectRow(3);
        dialog->findChild<QAbstractButton *>("pushButton_calendar_remove")->click();
        f.prompts.nextFileNames << other;
        open->click();
        QVERIFY(f.prompts.texts().join("\n").contains("未保存"));
        // Four entries less the removed exam row. No answer was queued, which counts as "no";
        // loading the other file would have left one entry.
        QCOMPARE(dialog->calendar().entries.size(), 3);
        f.prompts.nextFileNames << other;
        f.prompts.nextAnswers << true;
        open->click();
        QCOMPARE(dialog->calendar().entries.size(), 1);
        // Nothing edited since: no question.
        const int shown = f.prompts.shown.size();
        f.prompts.nextFileNames << write("校历.txt", calendarFile);
        open->click();
        QCOMPARE(f.prompts.shown.size(), shown);
        QCOMPARE(dialog->calendar().entries.size(), 4);
    }

    // Prompts are counted over the whole test: the refused question is the first, the accepted one
    // the second, the result the third and the "nothing to do" message the fourth. A further
    // prompt on the way would shift the waits below.
    void appliesAfterTheDryRunAndAQuestion()
    {
        CalendarDialog *dialog = openDialog();
        QVERIFY(dialog->openFile(write("校历.txt", calendarFile)));
        f.sim->clear();
        // "No": only the readings went out.
        dialog->findChild<QAbstractButton *>("pushButton_calendar_apply")->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.prompts.shown.isEmpty(); }, 20000));
        const QString question = f.prompts.shown.last().text;
        QVERIFY2(question.contains("确定应用校历吗？"), qPrintable(question));
        // The music plays 07:55:00-08:00:30 and the bell 08:00:00-08:01:00, both on zone 1, so
        // they overlap for 30 seconds from 08:00:00. The bell is listed under 作息·0901, so the
        // conflicts are worked out from the plans to be made, before any exists on the device.
        QVERIFY2(
            question.contains("冲突：2026-09-01 周二 08:00:00-08:00:30 上课 (作息·0901) / 晨曲 "
                              "(默认方案)"),
            qPrintable(question));
        QVERIFY(question.contains("disable plan 作息"));
        QCOMPARE(statusOf("作息"), QString("1"));
        QCOMPARE(statusOf("作息·0901"), QString("none"));

        // Queued before the click, because the question is answered as soon as it is shown.
        f.prompts.nextAnswers << true;
        // Taken before the click, so the wait below counts just the readings of the plan list made
        // from here on.
        const int lists = f.sim->requestsTo("/user/list_plant").size();
        dialog->findChild<QAbstractButton *>("pushButton_calendar_apply")->click();
        QVERIFY(QTest::qWaitFor([&] { return f.prompts.shown.size() >= 3; }, 30000));
        QVERIFY2(f.prompts.shown.last().text.contains("校历已应用"),
                 qPrintable(f.prompts.shown.last().text));
        // The template is disabled and not deleted; its compiled copies ring in its place.
        QCOMPARE(statusOf("作息"), QString("0"));
        QCOMPARE(statusOf("作息·0901"), QString("1"));
        QCOMPARE(statusOf("补班·1010"), QString("1"));
        // The plan page lists the compiled plans.
        QVERIFY(QTest::qWaitFor(
            [&] { return f.sim->requestsTo("/user/list_plant").size() > lists + 3; }, 10000));
        auto *plans = f.child<QComboBox>("comboBox_plant_1");
        QVERIFY(QTest::qWaitFor([&] { return plans->findText("考试·1020") >= 0; }, 10000));

        // Once applied, the same calendar has nothing to do.
        dialog->findChild<QAbstractButton *>("pushButton_calendar_apply")->click();
        QVERIFY(QTest::qWaitFor([&] { return f.prompts.shown.size() >= 4; }, 20000));
        QCOMPARE(f.prompts.shown.last().text, QString("无需修改：设备已按此校历响铃"));
    }

    void theFleetChoiceNeedsChosenDevices()
    {
        CalendarDialog *dialog = openDialog();
        QVERIFY(dialog->openFile(write("校历.txt", calendarFile)));
        dialog->findChild<QAbstractButton *>("pushButton_calendar_apply_fleet")->click();
        QCOMPARE(f.prompts.texts().last(), QString("请先在“设备列表”中选择设备"));
    }
};

// The window needs a full application object, which the guiless main of the other tests does not
// create.
QTEST_MAIN(TestCalendarDialog)
#include "tst_calendardialog.moc"
