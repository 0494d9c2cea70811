// The week view through the window, against the device simulator.
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "plans/weekgrid.h"
#include "plans/weekviewdialog.h"
#include "support/windowfixture.h"

#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace
{

// A plan as the device lists it. Both dates count as part of the plan: the seeded term still holds
// its first day, Monday 26 February, and nothing is left of it in the week after 9 March.
QJsonObject plan(int id, const QString &name, const char *start, const char *end)
{
    return {{"id", id}, {"name", name}, {"status", 1}, {"startdate", start}, {"enddate", end}};
}

// In mask the first character stands for Monday and '0' means the task runs that day: the default
// "0000011" gives Monday to Friday, "1110111" Thursday only. In zones a '1' marks an output in
// use, so "100000" and "110000" share the first one while "110000" and "001100" share none.
QJsonObject task(int id, const QString &name, const char *start, const char *end, const char *zones,
                 const char *mask = "0000011", bool alarm = false)
{
    return {{"id", id},           {"plantid", 2},        {"name", name},      {"playmode", 0},
            {"starttime", start}, {"endtime", end},      {"task_status", 1},  {"mask", mask},
            {"fenqu", zones},     {"files", "YQ==.mp3"}, {"iswaring", alarm}, {"isplaying", false}};
}

// A school week: the flag raising on Monday runs into the first lesson on zone 1; the lunch
// music and the lunch news overlap on disjoint zones. The term ends on Saturday 9 March 2024.
const QJsonObject seeded{
    {"config", QJsonObject{{"isfenqu", "1"}}}, // zones take effect
    {"plans", QJsonArray{plan(1, "默认方案", "2020-01-01", "2099-12-31"),
                         plan(2, "学期", "2024-02-26", "2024-03-09")}},
    {"tasks", QJsonArray{task(1, "升旗", "07:55:00", "08:05:00", "100000", "0111111"),
                         task(2, "第一节课", "08:00:00", "08:01:00", "110000"),
                         task(3, "午休音乐", "12:00:00", "12:30:00", "110000"),
                         task(4, "午间新闻", "12:10:00", "12:20:00", "001100"),
                         task(5, "消防演练", "10:00:00", "10:05:00", "111111", "1110111", true),
                         task(6, "倒着的", "18:00:00", "17:00:00", "000001")}}};

} // namespace

// The tests share one simulator, held by the fixture. QTest calls init before each test and each
// data row, which loads the seeded week and opens a new window, and cleanup destroys that window
// afterwards. Most tests then open the dialog with openWeekView and pick a fixed week of March
// 2024, so that their expectations do not depend on today's date.
class TestWeekView : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.170"};
    static DeviceAddress unreachable()
    {
        DeviceAddress a;
        a.ip4 = "127.0.0.171";
        a.route = "IPV4";
        a.baseUrl = "http://127.0.0.171:12080/";
        return a;
    }

    // Opens the dialog by its button and returns it once its data has come, or null if there is no
    // dialog or loaded is not emitted within ten seconds. Callers check the result with QVERIFY,
    // which cannot stand in here because it returns without a value. The spy is made after the
    // click, so this relies on loaded coming later, from the event loop.
    WeekViewDialog *openWeekView()
    {
        f.click("pushButton_weekview");
        auto *view = f.window->findChild<WeekViewDialog *>();
        if (view && !QSignalSpy(view, &WeekViewDialog::loaded).wait(10000))
            return nullptr;
        return view;
    }
    QStringList texts(const char *list) const
    {
        QStringList out;
        const auto *l = f.window->findChild<QListWidget *>(QLatin1String(list));
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // The index of the first block of that name on that day, counted from 0 for Monday, or -1 if
    // there is none. The same index is what blockRect of the grid takes, which lets tests go from
    // a task's name to its place on screen.
    int blockOf(const WeekViewDialog *view, const QString &name, int day) const
    {
        const QList<ScheduledBlock> &blocks = view->schedule().blocks;
        for (int i = 0; i < blocks.size(); ++i)
            if (blocks[i].day == day && blocks[i].task.value("name").toString() == name)
                return i;
        return -1;
    }

private slots:
    void initTestCase() { QVERIFY(f.sim->started()); }
    void init()
    {
        f.reset();
        // The state is set before the window is opened, so that whatever the window asks for
        // already comes from the seeded week.
        f.sim->setState(seeded);
        QVERIFY(f.openWithDevice());
    }
    void cleanup() { f.window.reset(); }

    void showsTheWeekWithItsConflict()
    {
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), QString("周视图"));
        // A single request brings the tasks of all plans; asking plan by plan would show up here
        // as a different count.
        QCOMPARE(f.sim->requestsTo("/user/list_alltask").size(), 1);
        // A Thursday is passed on purpose: the view has to go back to that week's Monday, 4 March.
        view->showWeek(QDate(2024, 3, 7));
        QCOMPARE(view->schedule().monday, QDate(2024, 3, 4));
        // The line gives the time both tasks share, not either task's own: 07:55-08:05 and
        // 08:00-08:01 meet in 08:00-08:01. Monday is the only day listed because the flag raising
        // runs on no other.
        QCOMPARE(texts("listWidget_conflicts"),
                 QStringList{"周一 3月4日 08:00:00-08:01:00 升旗 / 第一节课"});
        QCOMPARE(texts("listWidget_timeerrors"), QStringList{"倒着的 18:00:00-17:00:00"});
        // Monday to Friday, the alarm drill on Thursday only.
        QCOMPARE(view->schedule().blocks.size(), 1 + 3 * 5 + 1);
        const int drill = blockOf(view, "消防演练", 3);
        QVERIFY(drill >= 0);
        QVERIFY(view->schedule().blocks[drill].task.value("iswaring").toBool());
        QVERIFY(view->schedule().blocks[blockOf(view, "升旗", 0)].conflicting);
        // The mark belongs to a block, not to its task: the same lesson conflicts on Monday but
        // not on Tuesday.
        QVERIFY(!view->schedule().blocks[blockOf(view, "第一节课", 1)].conflicting);
        // The news at 12:10-12:20 falls inside the music at 12:00-12:30, but with zones in effect
        // an overlap counts only when the two share a zone.
        QVERIFY(!view->schedule().blocks[blockOf(view, "午休音乐", 0)].conflicting);
        // Side by side, not on top of each other.
        const QRectF music = view->grid()->blockRect(blockOf(view, "午休音乐", 0));
        const QRectF news = view->grid()->blockRect(blockOf(view, "午间新闻", 0));
        QVERIFY(!music.intersects(news));
        // The task page was left alone, and nothing was said in a box.
        QCOMPARE(f.child<QListWidget>("listWidget_plant_tasklist")->count(), 0);
        QCOMPARE(f.prompts.texts(), QStringList());
    }

    void weeksAroundTheTermsEnd()
    {
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        view->showWeek(QDate(2024, 3, 4));
        f.click("pushButton_week_next"); // the term is over
        QCOMPARE(view->schedule().monday, QDate(2024, 3, 11));
        QVERIFY(view->schedule().blocks.isEmpty());
        QCOMPARE(texts("listWidget_conflicts"), QStringList());
        f.click("pushButton_week_prev");
        f.click("pushButton_week_prev"); // the term began on that Monday
        QCOMPARE(view->schedule().monday, QDate(2024, 2, 26));
        QCOMPARE(texts("listWidget_conflicts").size(), 1);
        f.click("pushButton_week_current");
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Thursday gives 1 - 4 = -3 days,
        // back to Monday. Today's date on this computer serves as the expectation only while the
        // simulator's clock agrees with it.
        QCOMPARE(view->schedule().monday,
                 QDate::currentDate().addDays(1 - QDate::currentDate().dayOfWeek()));
    }

    void doubleClickOpensTheTask()
    {
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        view->showWeek(QDate(2024, 3, 4));
        const QRectF r = view->grid()->blockRect(blockOf(view, "消防演练", 3));
        QTest::mouseDClick(view->grid(), Qt::LeftButton, {}, r.center().toPoint());
        QVERIFY(f.child("taskdetail")->isVisible());
        QCOMPARE(f.child<QLineEdit>("lineEdit_taskname")->text(), QString("消防演练"));
        QCOMPARE(f.child<QLabel>("label_taskid")->text(), QString("5"));
        // Empty grid space opens nothing.
        f.child<QLineEdit>("lineEdit_taskname")->clear();
        // The name field was emptied just before, so a task opened by this click would give itself
        // away by filling it again.
        QTest::mouseDClick(view->grid(), Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(f.child<QLineEdit>("lineEdit_taskname")->text(), QString());
    }

    // The window goes over to another, slow device: until that one answers the view shows no
    // week, and nothing of the previous device's can be opened from it (its ids are not the
    // new device's), whether the view stayed open or is opened again.
    void aDeviceChangeEmptiesTheWeek_data()
    {
        QTest::addColumn<bool>("keptOpen");
        QTest::newRow("kept open") << true;
        QTest::newRow("opened again") << false;
    }
    void aDeviceChangeEmptiesTheWeek()
    {
        QFETCH(bool, keptOpen);
        // The delay of 1.5 seconds is the time in which the checks below see the view between two
        // devices. With a quick reply loaded could be emitted before the spy for it exists.
        SimProcess slow("127.0.0.176", {"--delay-ms", "1500"});
        QVERIFY(slow.started());
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        view->showWeek(QDate(2024, 3, 4));
        // The spot is noted while the block is still there; after the change blockOf would find
        // nothing to ask the grid about.
        const QPoint drill =
            view->grid()->blockRect(blockOf(view, "消防演练", 3)).center().toPoint();
        if (!keptOpen)
            view->hide();
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(slow.address());
        f.click("pushButton_lm_sv_ip");
        if (!keptOpen)
            f.click("pushButton_weekview");
        QVERIFY(view->isVisible());
        // Asking for the week again must not bring the blocks back from the previous device's
        // lists.
        view->showWeek(QDate(2024, 3, 4));
        QVERIFY(view->schedule().blocks.isEmpty());
        QTest::mouseDClick(view->grid(), Qt::LeftButton, {}, drill);
        QVERIFY(f.child("taskdetail")->isHidden());
        QCOMPARE(f.child<QLineEdit>("lineEdit_taskname")->text(), QString());
        QVERIFY(QSignalSpy(view, &WeekViewDialog::loaded).wait(10000));
        QVERIFY(view->schedule().blocks.isEmpty()); // the new device has no tasks
    }

    void exportsThePicture()
    {
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        view->showWeek(QDate(2024, 3, 4));
        // The name is given without an extension and the file is looked for as week.png, so the
        // export has to add it.
        f.prompts.nextFileNames << f.dir->file("week");
        f.click("pushButton_week_export");
        QImage saved(f.dir->file("week.png"));
        QCOMPARE(saved.size(), view->grid()->size());
        // A point near the corner and the middle of the first block must differ in colour, which
        // an empty or evenly filled picture of the right size would not pass.
        QVERIFY(saved.pixel(5, 5) != saved.pixel(view->grid()->blockRect(0).center().toPoint()));
        // The file is removed so that the check after the second export can tell whether that one
        // wrote anything. The only queued file name was used up by the first.
        QVERIFY(QFile::remove(f.dir->file("week.png")));
        f.click("pushButton_week_export"); // cancelled: nothing written, nothing said
        QCOMPARE(QDir(f.dir->path()).entryList({"*.png"}), QStringList());
        QCOMPARE(f.prompts.texts(), QStringList());
    }

    // The device's output zones switched off: the lunch tasks on disjoint zones collide too.
    void zonesOffMakeEveryOverlapAConflict()
    {
        // Only the config member is given; the plans and tasks loaded by init stay as they are.
        f.sim->setState({{"config", QJsonObject{{"isfenqu", "0"}}}});
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        view->showWeek(QDate(2024, 3, 4));
        // The Monday conflict of flag raising and lesson, plus music against news on each of the
        // five weekdays, makes six.
        QCOMPARE(texts("listWidget_conflicts").size(), 1 + 5);
        QVERIFY(view->schedule().blocks[blockOf(view, "午休音乐", 0)].conflicting);
    }

    // "本周" and the first week shown follow the device's clock, not this computer's.
    void theDeviceClockSaysWhichWeekThisIs()
    {
        // Sets the simulator's clock through the same client class the device API offers. True
        // means that over was emitted within ten seconds; what the reply said is not looked at.
        auto setClock = [this](const QDateTime &t) {
            QHTTP client;
            QSignalSpy over(&client, QOverload<QByteArray, int>::of(&QHTTP::over));
            client.postConfigValue(f.sim->baseUrl() + "user/set_Time", RequestCode::Config, "value",
                                   t.toString("yyyy-MM-dd HH:mm:ss"));
            return over.wait(10000);
        };
        QVERIFY(setClock(QDateTime(QDate(2024, 3, 6), QTime(10, 0))));
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        // No showWeek comes before this, so it is the dialog's own first choice: the device's
        // Wednesday, 6 March, belongs to the week of Monday 4 March.
        QCOMPARE(view->schedule().monday, QDate(2024, 3, 4));
        f.click("pushButton_week_next");
        f.click("pushButton_week_current");
        QCOMPARE(view->schedule().monday, QDate(2024, 3, 4));
        // The clock goes back to this computer's time, which weeksAroundTheTermsEnd takes for
        // granted.
        QVERIFY(setClock(QDateTime::currentDateTime()));
    }

    // One rule for "the device took it": a list without res is read, res:false is refused.
    void repliesWithAndWithoutRes()
    {
        const QJsonArray plans = seeded.value("plans").toArray();
        f.sim->canned("/user/list_plant", QJsonDocument(QJsonObject{{"list", plans}}).toJson());
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        view->showWeek(QDate(2024, 3, 4));
        QVERIFY(!view->schedule().blocks.isEmpty());
        f.sim->canned("/user/list_plant", R"({"res":false,"info":"忙"})");
        // Loading again on the open dialog makes it ask for the plans a second time and meet the
        // refusal. The status text is polled because the reply comes later.
        view->load(f.sim->baseUrl());
        auto *status = view->findChild<QLabel *>("label_weekstatus");
        QTRY_COMPARE(status->text(), QString("设备拒绝了请求：忙"));
    }

    void theDemoWeekHasOneRealConflictAndPlayableFiles()
    {
        const QTemporaryDir storage;
        // The process is declared after its storage directory and so is destroyed before it; the
        // files are not removed while the simulator still runs.
        const SimProcess demo("127.0.0.173", {"--demo", "--storage", storage.path()});
        QVERIFY(demo.started());
        const QJsonObject state = demo.state();
        // The schedule is worked out directly, without a window. Today's date is used because the
        // demo's plans are laid around the current week.
        const WeekSchedule week = weekSchedule(
            state.value("plans").toArray(), state.value("tasks").toArray(), QDate::currentDate());
        QCOMPARE(week.conflicts.size(), 1);
        QCOMPARE(week.blocks[week.conflicts[0].first].task.value("name").toString(),
                 QString("升旗仪式"));
        QVERIFY(state.value("tasks").toArray().size() >= 12);
        const QJsonArray files = state.value("files").toArray();
        QCOMPARE(files.size(), 3);
        for (const QJsonValue &file : files) {
            QProcess mpg123;
            // With -t mpg123 decodes the file without playing it, so no sound device is needed.
            // The program must be installed, or waitForFinished fails the test.
            mpg123.start(
                "mpg123",
                {"-q", "-t", storage.filePath(file.toObject().value("base64name").toString())});
            QVERIFY(mpg123.waitForFinished(20000));
            QCOMPARE(mpg123.exitCode(), 0);
        }
    }

    // Before any address is set the window says that, not that the network failed.
    void noDeviceYetIsSaidInTheWindow()
    {
        // init has already opened a window with a device, so that window is closed and the stored
        // address removed before a new one is opened.
        f.window.reset();
        QVERIFY(QFile::remove("ip_sv.ini"));
        // Forgets the requests received so far, so that the count of zero at the end speaks for
        // the new window alone.
        f.sim->clear();
        QVERIFY(f.open());
        f.click("pushButton_weekview");
        auto *status = f.window->findChild<QLabel *>("label_weekstatus");
        QVERIFY(status);
        QTRY_COMPARE(status->text(), noDeviceText());
        // The text is checked again a little later, in case a failed request would replace it with
        // a network error.
        QTest::qWait(300);
        QCOMPARE(status->text(), noDeviceText());
        QCOMPARE(f.prompts.texts(), QStringList());
        QCOMPARE(f.sim->requests().size(), 0);
    }

    // The settings cannot be read: the week is shown all the same, by this computer's clock
    // with zones in effect, and the window says so.
    void theWeekWithoutTheSettings_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("refused") << QByteArray(R"({"res":false,"info":"忙"})") << 200;
        QTest::newRow("server error") << QByteArray("oops") << 500;
    }
    void theWeekWithoutTheSettings()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        f.sim->canned("/user/get_config", reply, 1, 0, 1, status);
        WeekViewDialog *view = openWeekView();
        QVERIFY(view);
        view->showWeek(QDate(2024, 3, 4));
        QVERIFY(!view->schedule().blocks.isEmpty());
        auto *label = view->findChild<QLabel *>("label_weekstatus");
        // The beginning and the part about clock and zones are the same for both rows; what stands
        // between them may differ with the cause. On failure the actual text is printed.
        QVERIFY2(label->text().startsWith("无法读取设备的设置") &&
                     label->text().contains("按本机时钟显示，分区按生效处理"),
                 qPrintable(label->text()));
    }

    void anUnreachableDeviceIsSaidInTheWindow()
    {
        // The address is set on the session itself, without going through the address field. The
        // test then waits for the status text instead of loaded, so openWeekView is not used.
        f.session()->setAddress(unreachable()); // nothing listens there
        f.click("pushButton_weekview");
        auto *status = f.window->findChild<QLabel *>("label_weekstatus");
        QTRY_COMPARE(status->text(), QString("无法访问 网络设备"));
        QCOMPARE(f.prompts.texts(), QStringList());
    }
};

// Provides main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWeekView)
#include "tst_weekview.moc"
