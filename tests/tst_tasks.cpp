// The task page through the window, against the device simulator.
#include "plans/taskspage.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimeEdit>
#include <QtTest>

namespace
{

// The position in the plan boxes is not the id: index 0 is plan 1 and index 1 is plan 2, which the
// tests use when they choose a plan.
const QJsonArray plans{
    QJsonObject{{"id", 1}, {"name", "默认方案"}, {"status", 1}},
    QJsonObject{{"id", 2}, {"name", "上课"}, {"status", 1}},
};

// Builds a complete, enabled, idle task of plan 2, so that a test names only what differs.
QJsonObject task(int id, const QString &name, const QJsonObject &extra = {})
{
    QJsonObject t{{"id", id},
                  {"plantid", 2},
                  {"name", name},
                  {"playmode", 2},
                  {"starttime", "08:00:00"},
                  {"endtime", "08:45:00"},
                  {"task_status", 1},
                  {"mask", "0000011"},
                  {"fenqu", "110000"},
                  {"files", "YQ==.mp3|5bm@5pKt5pON.mp3"},
                  {"iswaring", false},
                  {"isplaying", false}};
    // insert() replaces a member that is already there, so {"task_status", 0} turns the enabled
    // default into a disabled task, and unknown keys would simply be added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

} // namespace

// Works the task page from listing to editing, adding and the context menu. Tests pick a task by
// its row in the list, while the requests carry its id, so row 3 of plan 2 is task 4. Each test
// starts from the same five tasks, set in init(), and may replace them in the simulator before it
// asks for a list again.
class TestTasks : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.36"};
    // Asked from the fixture on each use and not kept, because every test has a new window; the
    // list accessors below do the same.
    TasksPage *tasksPage() const { return f.page<TasksPage>(); }

    QListWidget *tasks() const { return f.child<QListWidget>("listWidget_plant_tasklist"); }
    QListWidget *files() const { return f.child<QListWidget>("listWidget_taskfiles"); }
    QStringList texts(QListWidget *list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Returns the fields as an ordered list, so a comparison also fails on an extra field or a
    // changed order. Call it only after the request has been awaited.
    QList<QPair<QString, QString>> lastParts(const QString &path) const
    {
        return partsOf(f.sim->requestsTo(path).last().toObject());
    }
    // Waits for the first rows only. It therefore has to start from an empty list and a plan with
    // tasks: with rows already present it would return at once, before the new answer.
    void listTasksOfPlan2()
    {
        f.child<QComboBox>("comboBox_plant_2")->setCurrentIndex(1);
        f.click("pushButton_21");
        QTRY_VERIFY(tasks()->count() > 0);
    }
    // A right-click as the platform delivers it: a context menu event on the list.
    void rightClick(const QPoint &at)
    {
        // The viewport is the widget under the pointer in a scrolling list. The row rectangles
        // used for the position are in its coordinates too, so no conversion is needed except for
        // the global position.
        QWidget *viewport = tasks()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        // sendEvent() handles the event before it returns, so the event may live on the stack and
        // the caller can look at the result straight away.
        QApplication::sendEvent(viewport, &event);
    }
    void openTask(int row)
    {
        // The row is a position in the list as shown now, so the list must have been read before.
        // The single click comes first, as it does with a real double click.
        QListWidget *list = tasks();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase() { QVERIFY(f.sim->started()); }
    // The state is set before the window connects, because the plans are read on opening. The wait
    // for both plans at the end matters: the list texts take the plan's name from them.
    void init()
    {
        f.reset();
        // One task for each case: plain, playing, alarm and playing, disabled, and one without
        // files whose plan 9 does not exist. Plan 2 therefore lists four tasks, and all five show
        // only in the full list.
        f.sim->setState(
            {{"plans", plans},
             {"tasks", QJsonArray{task(1, "早读"), task(2, "午休", {{"isplaying", true}}),
                                  task(3, "报警", {{"iswaring", true}, {"isplaying", true}}),
                                  task(4, "停用", {{"task_status", 0}}),
                                  task(5, "空", {{"files", ""}, {"plantid", 9}})}}});
        QVERIFY(f.openWithDevice());
        f.child<QStackedWidget>("stackedWidget")->setCurrentIndex(2);
        QTRY_COMPARE(f.child<QComboBox>("comboBox_plant_2")->count(), 2);
    }
    void cleanup() { f.window.reset(); }

    // Goes through the three results of a listing: one plan's tasks, all tasks, and a plan that
    // has become empty.
    void listsWithMarksAndColours()
    {
        listTasksOfPlan2();
        QCOMPARE(texts(tasks()),
                 (QStringList{"[上课][08:00:00]-[08:45:00]【早读】",
                              "[上课][08:00:00]-[08:45:00]【午休】-[播放中]",
                              "[上课][08:00:00]-[08:45:00]【报警】-[报警任务]-[播放中]",
                              "[上课][08:00:00]-[08:45:00]【停用】-[禁用]"}));
        // The playing task is green and the disabled one greyish red. The third is playing and an
        // alarm at once, and the alarm's red wins.
        QCOMPARE(tasks()->item(1)->foreground().color(), QColor(0, 255, 0));
        QCOMPARE(tasks()->item(2)->foreground().color(), QColor(255, 0, 0));
        QCOMPARE(tasks()->item(3)->foreground().color(), QColor(172, 111, 132));
        // NoBrush means that no colour was set on the item, so a plain task keeps the list's
        // default.
        QCOMPARE(tasks()->item(0)->foreground().style(), Qt::NoBrush);
        QCOMPARE(partsOf(f.sim->requestsTo("/user/list_task")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"plantid", "2"}}));
        // All tasks: the device's info first, short texts, an unknown plan.
        f.click("pushButton_25");
        QTRY_COMPARE(tasks()->count(), 5);
        QCOMPARE(f.prompts.texts(), QStringList{"获取成功"});
        // Plan 9 is not among the plans, so a fixed text takes the place of the name.
        QCOMPARE(tasks()->item(4)->text(), QString("[无所属方案][08:00:00]-[08:45:00]【空】"));
        // The same alarm task that was red in the plan's list has no colour in the full list.
        QCOMPARE(tasks()->item(2)->foreground().style(), Qt::NoBrush);
        // A plan without tasks.
        f.sim->setState({{"tasks", QJsonArray()}});
        f.click("pushButton_21");
        // The second prompt tells that the answer is in; the first is the one from the full list.
        QTRY_COMPARE(f.prompts.texts().size(), 2);
        QCOMPARE(f.prompts.texts()[1], QString("这个方案还没任务"));
        QCOMPARE(tasks()->count(), 0);
    }

    void openingATaskFillsThePanel()
    {
        // An id other than the label's initial "1", so the label shows it was filled.
        f.sim->setState({{"tasks", QJsonArray{task(41, "早读")}}});
        listTasksOfPlan2();
        openTask(0);
        // isHidden() tells whether the widget itself was hidden, whatever the state of its
        // parents.
        QVERIFY(!f.child("taskdetail")->isHidden());
        QCOMPARE(f.child<QLineEdit>("lineEdit_taskname")->text(), QString("早读"));
        QCOMPARE(f.child<QComboBox>("comboBox_play_mode")->currentIndex(), 2);
        QCOMPARE(f.child<QTimeEdit>("timeEdit_task_end")->time(), QTime(8, 45));
        QCOMPARE(tasksPage()->getmask(), QString("0000011"));
        QCOMPARE(tasksPage()->getfenqu(), QString("110000"));
        QCOMPARE(f.child<QLabel>("label_taskid")->text(), QString("41"));
        // The label is never meant for the user: it holds the id that the edit buttons send.
        QVERIFY(f.child("label_taskid")->isHidden());
        QCOMPARE(texts(files()), (QStringList{"a.mp3", "广播操.mp3"}));
        // Each file item carries two names: the text is the readable one, and role 1001 keeps the
        // name as the device wrote it, which is what goes back in a request.
        QCOMPARE(files()->item(1)->data(1001).toString(), QString("5bm@5pKt5pON.mp3"));
        // The weekday mask both ways.
        for (int i = 1; i <= 7; ++i)
            f.child<QCheckBox>(QString("checkBox_zhou%1").arg(i).toLatin1())
                ->setChecked(i == 1 || i == 7);
        // The first character belongs to checkBox_zhou1 and the last to checkBox_zhou7.
        QCOMPARE(tasksPage()->getmask(), QString("1000001"));
        // A mask that is too short is filled up with unchecked days: "11" reads back as "1100000".
        tasksPage()->setmask("11");
        QCOMPARE(tasksPage()->getmask(), QString("1100000"));
    }

    void aTaskWithoutFilesOpensWithOneEmptyItem()
    {
        // The task without files belongs to no known plan, so it can only be reached through the
        // full list, as its last row.
        f.click("pushButton_25");
        QTRY_COMPARE(tasks()->count(), 5);
        openTask(4);
        // An empty file text still gives one entry: only the ending is shown, and the device's
        // name behind it is empty.
        QCOMPARE(texts(files()), QStringList{".mp3"});
        QCOMPARE(files()->item(0)->data(1001).toString(), QString());
    }

    // Every edit request holds the id and the one field whose button was pressed; the other fields
    // of the panel stay unsent even when they were changed.
    void editingSendsOneField()
    {
        // Before any task was opened the hidden id is "1".
        f.child<QLineEdit>("lineEdit_taskname")->setText("  晨读 ");
        f.click("pushButton_task_name");
        QVERIFY(f.waitForRequests("/user/edit_task", 1));
        QCOMPARE(lastParts("/user/edit_task"),
                 (QList<QPair<QString, QString>>{{"id", "1"}, {"name", "晨读"}}));
        // The task list is refreshed after the reply; plan 1 holds no tasks, which is said
        // too. With the boxes recorded both may come between two looks, so both are awaited.
        QVERIFY(f.waitForRequests("/user/list_task", 1));
        QTRY_COMPARE(f.prompts.texts(), (QStringList{"修改成功", "这个方案还没任务"}));

        // The list is still empty here, since plan 1 had nothing to show, so the helper really
        // waits for plan 2.
        listTasksOfPlan2();
        openTask(3);
        f.child<QTimeEdit>("timeEdit_task_start")->setTime(QTime(23, 0)); // not compared singly
        f.click("pushButton_task_starttime");
        QVERIFY(f.waitForRequests("/user/edit_task", 2));
        QCOMPARE(lastParts("/user/edit_task"),
                 (QList<QPair<QString, QString>>{{"id", "4"}, {"starttime", "23:00:00"}}));
        // The panel was filled from "110000", and taking out the second zone leaves "100000".
        f.child<QCheckBox>("checkBox_zhou2_3")->setChecked(false);
        f.click("pushButton_zhou_3");
        QVERIFY(f.waitForRequests("/user/edit_task", 3));
        QCOMPARE(lastParts("/user/edit_task"),
                 (QList<QPair<QString, QString>>{{"id", "4"}, {"fenqu", "100000"}}));
        f.child<QComboBox>("comboBox_plant_3")->setCurrentIndex(0);
        f.click("pushButton_26");
        QVERIFY(f.waitForRequests("/user/edit_task", 4));
        QCOMPARE(lastParts("/user/edit_task"),
                 (QList<QPair<QString, QString>>{{"id", "4"}, {"plantid", "1"}}));
        // Tasks keep their place in the simulator's state, so index 3 is task 4. The new plan is
        // polled for, as the change has to be seen in the device and not just in the request.
        QTRY_COMPARE(f.sim->state().value("tasks").toArray()[3].toObject().value("plantid").toInt(),
                     1);

        // An empty name stops the field buttons silently; an empty file list is refused.
        const int sent = f.sim->requestsTo("/user/edit_task").size();
        f.child<QLineEdit>("lineEdit_taskname")->setText("   ");
        f.click("pushButton_task_play_mode");
        f.click("pushButton_zhou");
        files()->clear();
        f.prompts.shown.clear();
        // The name is still blank, yet the file button answers with its prompt: the missing files
        // are reported and not hidden behind the silent name check.
        f.click("pushButton_37");
        QCOMPARE(f.prompts.texts(), QStringList{"任务里面没有文件"});
        QTest::qWait(300);
        QCOMPARE(f.sim->requestsTo("/user/edit_task").size(), sent);
    }

    // Each step repairs just the fault reported before it, so the next press gets one check
    // further: plan, then name, then times, then files. Another order of checks would show a
    // different text at some step.
    void addingChecksInOrder()
    {
        auto *plan = f.child<QComboBox>("comboBox_plant_3");
        auto *name = f.child<QLineEdit>("lineEdit_taskname");
        f.click("pushButton_28");
        QVERIFY(!f.child("taskdetail")->isHidden());
        // Leaves a single plan item that was typed in by hand and so did not come from the device;
        // its name alone is not enough to add a task.
        plan->clear();
        plan->addItem("默认方案");
        f.click("pushButton_add_task");
        QCOMPARE(f.prompts.texts().last(), QString("默认方案信息获取错误 检查网络  "));
        f.click("pushButton_getfangan");
        QTRY_COMPARE(plan->count(), 2);
        plan->setCurrentIndex(1);
        name->setText(" ");
        f.click("pushButton_add_task");
        QCOMPARE(f.prompts.texts().last(), QString("任务名没写"));
        name->setText("眼保健操");
        f.child<QTimeEdit>("timeEdit_task_start")->setTime(QTime(10, 0));
        // Equal times are refused as well, although the text speaks only of a later start: 10:00
        // to 10:00 fails, and 10:00 to 10:05 passes.
        f.child<QTimeEdit>("timeEdit_task_end")->setTime(QTime(10, 0));
        f.click("pushButton_add_task");
        QCOMPARE(f.prompts.texts().last(), QString("开始时间不能大于结束时间"));
        f.child<QTimeEdit>("timeEdit_task_end")->setTime(QTime(10, 5));
        files()->clear();
        f.click("pushButton_add_task");
        QCOMPARE(f.prompts.texts().last(), QString("任务里面没有文件"));
        // Four refused presses, four prompts: none of them reported two faults.
        QCOMPARE(f.prompts.texts().size(), 4);

        // Files from the picker: the same file twice is listed twice.
        f.sim->setState({{"files", QJsonArray{QJsonObject{{"utf8name", "铃声"},
                                                          {"base64name", "6ZOD5aOw.mp3"}}}}});
        f.click("pushButton_32");
        QDialog *picker = nullptr;
        // The whole expression is evaluated again at each poll, so the dialog may be created after
        // the click and is looked up until it is both there and visible.
        QTRY_VERIFY((picker = f.window->findChild<QDialog *>("Dialog_fileselect")) &&
                    picker->isVisible());
        auto *choices = picker->findChild<QListWidget *>("listWidget");
        QCOMPARE(choices->count(), 1);
        // Picking a file closes the dialog, so the second round shows it again before choosing the
        // same file.
        for (int round = 0; round < 2; ++round) {
            if (!picker->isVisible())
                picker->show();
            choices->item(0)->setSelected(true);
            picker->findChild<QAbstractButton *>("pushButton")->click();
        }
        QVERIFY(!picker->isVisible());
        QCOMPARE(texts(files()), (QStringList{"铃声", "铃声"}));
        tasksPage()->setmask("1111100");
        f.click("pushButton_add_task");
        QVERIFY(f.waitForRequests("/user/add_task", 1));
        // Repeated files stay repeated: the device's names are joined with "|" in list order. The
        // mode was left at its first entry and no zone was checked, hence "0" and "000000".
        QCOMPARE(lastParts("/user/add_task"),
                 (QList<QPair<QString, QString>>{{"plantid", "2"},
                                                 {"playmode", "0"},
                                                 {"starttime", "10:00:00"},
                                                 {"endtime", "10:05:00"},
                                                 {"files", "6ZOD5aOw.mp3|6ZOD5aOw.mp3"},
                                                 {"name", "眼保健操"},
                                                 {"mask", "1111100"},
                                                 {"fenqu", "000000"}}));
        // The task list reloaded next may already have prompted too on a busy machine.
        QTRY_VERIFY(f.prompts.texts().contains(QString("添加成功")));
        QVERIFY(!f.child("taskdetail")->isHidden()); // the panel keeps its contents
        QCOMPARE(name->text(), QString("眼保健操"));
    }

    // A task opened on device A, then the window goes over to device B, which has a task of
    // the same id: nothing of A stays, and no edit goes to B with A's id.
    void anOpenTaskPanelAcrossADeviceChange()
    {
        SimProcess other("127.0.0.136");
        QVERIFY(other.started());
        // The same id 4 with another name, so a stray edit would hit an existing task and be seen
        // in its name.
        other.setState({{"plans", plans}, {"tasks", QJsonArray{task(4, "B的任务")}}});
        listTasksOfPlan2();
        openTask(3);
        QCOMPARE(f.child<QLabel>("label_taskid")->text(), QString("4"));
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(other.address());
        f.click("pushButton_lm_sv_ip");
        // Checked right after the click without polling: the panel and both lists must be cleared
        // by the change itself, not by an answer from the new device.
        QVERIFY(f.child("taskdetail")->isHidden());
        QCOMPARE(tasks()->count(), 0);
        QCOMPARE(files()->count(), 0);
        QTRY_COMPARE(f.child<QComboBox>("comboBox_plant_2")->count(), 2); // B's plans, read
        // A blank name would stop the button silently, and the missing request would then prove
        // nothing about the device change.
        f.child<QLineEdit>("lineEdit_taskname")->setText("改名");
        f.prompts.shown.clear();
        f.click("pushButton_task_name");
        f.click("pushButton_37");
        // value(0) gives an empty text when nothing was prompted, which fails the comparison and
        // does not read past the end. Only the first prompt is compared, as two buttons were
        // pressed.
        QCOMPARE(f.prompts.texts().value(0), QString("请先双击打开这台设备上要修改的任务"));
        QTest::qWait(300);
        QVERIFY(other.requestsTo("/user/edit_task").isEmpty());
        QVERIFY(f.sim->requestsTo("/user/edit_task").isEmpty());
        QCOMPARE(other.state().value("tasks").toArray()[0].toObject().value("name").toString(),
                 QString("B的任务"));
        // A task opened on B is B's to change.
        f.child<QComboBox>("comboBox_plant_2")->setCurrentIndex(1);
        f.click("pushButton_21");
        QTRY_COMPARE(tasks()->count(), 1);
        // Opening a task of the new device makes the same button work again, now with an id that
        // was read from there.
        openTask(0);
        f.child<QLineEdit>("lineEdit_taskname")->setText("改名");
        f.click("pushButton_task_name");
        QTRY_COMPARE(other.requestsTo("/user/edit_task").size(), 1);
        QCOMPARE(partsOf(other.requestsTo("/user/edit_task")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"id", "4"}, {"name", "改名"}}));
    }

    // A refusal shows the device's text and changes nothing: no success, no reload.
    void deviceRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("edit_task") << "/user/edit_task";
        QTest::newRow("start_task") << "/user/start_task";
        // The device answers a deletion with its whole task list; a refusal has none.
        QTest::newRow("del_task") << "/user/del_task";
    }
    // The rows and the number of list requests are noted before the action. After the refusal both
    // must be the same, which shows that no reload was started.
    void deviceRefusals()
    {
        QFETCH(QString, path);
        listTasksOfPlan2();
        const QStringList shown = texts(tasks());
        const int lists = f.sim->requestsTo("/user/list_task").size();
        f.sim->canned(path, "{\"res\":false,\"info\":\"任务正在播放，不能修改\"}");
        if (path == "/user/edit_task") {
            openTask(0);
            f.click("pushButton_task_name");
        } else {
            // Calls the menu's slot directly with a point inside the first row, which makes that
            // task the target of the actions. Triggering an action from code does not close the
            // menu, so it is hidden afterwards.
            tasksPage()->on_PopupRightMenu(tasks()->visualItemRect(tasks()->item(0)).center());
            (path == "/user/del_task" ? tasksPage()->deleteAction() : tasksPage()->startAction())
                ->trigger();
            tasksPage()->taskMenu()->hide();
        }
        QTRY_COMPARE(f.prompts.texts(), QStringList{"任务正在播放，不能修改"});
        QTest::qWait(300);
        QCOMPARE(f.sim->requestsTo("/user/list_task").size(), lists);
        // Compared a second time after the wait, to catch a success message that comes late.
        QCOMPARE(f.prompts.texts(), QStringList{"任务正在播放，不能修改"});
        QCOMPARE(texts(tasks()), shown);
    }

    // Numbers the device sends as text read as numbers, in the list and in the panel.
    void numbersSentAsText()
    {
        // Values other than the defaults of task(), so that a text wrongly read as a number cannot
        // pass by chance: mode 3 in place of 2, and disabled in place of enabled.
        const QJsonObject asText = task(
            7, "早读", {{"id", "7"}, {"plantid", "2"}, {"playmode", "3"}, {"task_status", "0"}});
        // Canned because this test needs full control over the types in the reply; the list sits
        // under "list" next to a true "res".
        f.sim->canned(
            "/user/list_task",
            QJsonDocument(QJsonObject{{"res", true}, {"list", QJsonArray{asText}}}).toJson());
        listTasksOfPlan2();
        QCOMPARE(texts(tasks()), QStringList{"[上课][08:00:00]-[08:45:00]【早读】-[禁用]"});
        openTask(0);
        QCOMPARE(f.child<QComboBox>("comboBox_play_mode")->currentIndex(), 3);
        QCOMPARE(f.child<QComboBox>("comboBox_task_statu")->currentIndex(), 0);
        QCOMPARE(f.child<QLabel>("label_taskid")->text(), QString("7"));
    }

    // Two quick presses of "添加新一条任务" add one task.
    void aDoubleClickAddsOneTask()
    {
        f.click("pushButton_28");
        f.child<QComboBox>("comboBox_plant_3")->setCurrentIndex(1);
        f.child<QLineEdit>("lineEdit_taskname")->setText("眼保健操");
        f.child<QTimeEdit>("timeEdit_task_start")->setTime(QTime(10, 0));
        f.child<QTimeEdit>("timeEdit_task_end")->setTime(QTime(10, 5));
        // Fills in the file without the picker. Role 1001 has to be set as well, as the request is
        // built from it and not from the shown text.
        files()->addItem("铃声");
        files()->item(0)->setData(1001, "6ZOD5aOw.mp3");
        f.click("pushButton_add_task");
        f.click("pushButton_add_task"); // before the device could answer the first
        QTRY_VERIFY(f.prompts.texts().contains(QString("添加成功")));
        QTest::qWait(300);
        // Exactly one, after a wait long enough for a second request to arrive.
        QCOMPARE(f.sim->requestsTo("/user/add_task").size(), 1);
        // Once answered, the next press is a new task.
        f.click("pushButton_add_task");
        QVERIFY(f.waitForRequests("/user/add_task", 2));
    }

    // Opens the menu on three tasks in turn and checks which actions it offers, what each sends
    // and what is prompted. The prompts are not cleared in between, so each step expects one more.
    void contextMenuFollowsTheTask()
    {
        listTasksOfPlan2();
        auto *menu = tasksPage()->taskMenu();
        rightClick(tasks()->visualItemRect(tasks()->item(2)).center());
        QTRY_VERIFY(menu->isVisible());
        // The third task is playing and is the alarm task, so it can be stopped but neither
        // started nor deleted.
        QVERIFY(!tasksPage()->startAction()->isEnabled());
        QVERIFY(!tasksPage()->deleteAction()->isEnabled());
        QVERIFY(tasksPage()->stopAction()->isEnabled());
        QCOMPARE(tasksPage()->alarmAction()->text(), QString("报警任务【取消】"));
        tasksPage()->alarmAction()->trigger(); // clears the alarm task
        menu->hide();
        QVERIFY(f.waitForRequests("/user/save_waringid", 1));
        // The id "0" stands for no alarm task at all, so cancelling needs no request of its own.
        QCOMPARE(lastParts("/user/save_waringid"), (QList<QPair<QString, QString>>{{"id", "0"}}));
        QTRY_COMPARE(f.prompts.texts(), QStringList{"OK"});

        tasksPage()->on_PopupRightMenu(tasks()->visualItemRect(tasks()->item(0)).center());
        // For an idle task start and stop change places, and the alarm action offers to set it.
        QVERIFY(tasksPage()->startAction()->isEnabled());
        QVERIFY(!tasksPage()->stopAction()->isEnabled());
        QCOMPARE(tasksPage()->alarmAction()->text(), QString("设置为报警任务"));
        tasksPage()->startAction()->trigger();
        menu->hide();
        QVERIFY(f.waitForRequests("/user/start_task", 1));
        QCOMPARE(lastParts("/user/start_task"), (QList<QPair<QString, QString>>{{"id", "1"}}));
        QTRY_COMPARE(f.prompts.texts().size(), 2);
        QCOMPARE(f.prompts.texts()[1], QString("任务启动已发送"));
        // The list is read again after the answer; a delete sent before that reading is in
        // could be overwritten by it.
        QTRY_VERIFY(tasks()->item(0)->text().endsWith("-[播放中]"));

        tasksPage()->on_PopupRightMenu(tasks()->visualItemRect(tasks()->item(3)).center());
        QVERIFY(tasksPage()->deleteAction()->isEnabled());
        tasksPage()->deleteAction()->trigger();
        menu->hide();
        QVERIFY(f.waitForRequests("/user/del_task", 1));
        QCOMPARE(lastParts("/user/del_task"), (QList<QPair<QString, QString>>{{"id", "4"}}));
        QTRY_COMPARE(f.prompts.texts().size(), 3);
        QCOMPARE(f.prompts.texts()[2], QString("删除成功"));
        // "停用" is the name of the deleted task; the mark for disabled tasks reads "禁用", so the
        // search cannot hit another row by accident.
        QTRY_VERIFY(!texts(tasks()).join(' ').contains("停用"));

        // Nothing under the pointer: no menu.
        rightClick(QPoint(5, tasks()->viewport()->height() - 2));
        QVERIFY(!menu->isVisible());
    }
};

// Qt Test runs the private slots in the order in which they are declared, apart from the _data
// functions and the set-up and clean-up ones. Helpers therefore stay above that section, or they
// would be run as tests.
QTEST_MAIN(TestTasks)
#include "tst_tasks.moc"
