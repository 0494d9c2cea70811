/*
 * Lists the tasks of a device, opens one in the detail panel and sends its changes back a field at
 * a time. Lists come in through showTaskList or showTaskListReply to fillTaskList, whose items
 * carry the task objects; a double click or the week view hands one to openTask, which fills the
 * panel. From then on label_taskid names the task that editTask changes, while the right-click
 * menu works on its own menu_task. Adding, editing, starting and stopping end in a fresh listing
 * of the plan chosen in comboBox_plant_2. setSession must come before any request.
 */
#include "plans/taskspage.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "plans/dialog_fileselect.h"
#include "plans/tasklistitem.h"
#include "plans/tasktext.h"
#include "plans/weekviewdialog.h"
#include "widgets/checkboxbits.h"
#include "widgets/prompts.h"

#include <QAction>
#include <QBrush>
#include <QCursor>
#include <QHash>
#include <QMenu>

namespace
{

const char *timeFormat = "HH:mm:ss";

// getmask and setmask share this list, so its order must stay as it is: it ties the boxes to the
// places in the mask text.
QList<QAbstractButton *> weekdayBoxes(Ui::TasksPage &p)
{
    return {p.checkBox_zhou1, p.checkBox_zhou2, p.checkBox_zhou3, p.checkBox_zhou4,
            p.checkBox_zhou5, p.checkBox_zhou6, p.checkBox_zhou7};
}

QList<QAbstractButton *> zoneBoxes(Ui::TasksPage &p)
{
    return {p.checkBox_zhou1_3, p.checkBox_zhou2_3, p.checkBox_zhou3_3,
            p.checkBox_zhou4_3, p.checkBox_zhou5_3, p.checkBox_zhou6_3};
}

QByteArray idText(const QJsonObject &o)
{
    return QByteArray::number(numberOf(o.value("id")));
}

} // namespace

TasksPage::TasksPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    ui.taskdetail->hide();
    // The label is the store for the open task's id, not something to show.
    ui.label_taskid->hide();
    ui.listWidget_plant_tasklist->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.listWidget_plant_tasklist, &QWidget::customContextMenuRequested, this,
            &TasksPage::_task_list_taskmenu);
    _task_list_initRightMenu();
}

void TasksPage::setSession(DeviceSession *s)
{
    // Nothing read from the previous device stays: an edit must never go out with its ids.
    Ui::TasksPage &p = ui;
    showNoPlans(p.comboBox_plant_2, true);
    showNoPlans(p.comboBox_plant_3, true);
    p.listWidget_plant_tasklist->clear();
    p.listWidget_taskfiles->clear();
    p.taskdetail->hide();
    // The label is emptied when openTask had put an id in it; editTask then refuses until a task
    // of the new device is opened.
    if (std::exchange(task_read, false))
        p.label_taskid->clear(); // no task of this device is open
    // The menu's actions read menu_task when triggered, so the old task goes and an open menu is
    // closed.
    menu_task = QJsonObject();
    task_menu->hide();
    if (file_picker)
        file_picker->hide();
    // Lets a task be added to the new device even while the old request is still under way.
    adding_task = nullptr;
    session = s;
    if (week_view && week_view->isVisible())
        week_view->load(session->url(QString()));
    connect(session, &DeviceSession::plansChanged, this, [this] {
        fillPlanSelector(ui.comboBox_plant_2, session->planList(), planIcons);
        fillPlanSelector(ui.comboBox_plant_3, session->planList(), planIcons);
    });
}

QString TasksPage::getmask()
{
    return checkedBits(weekdayBoxes(ui));
}

// The device's text is read as 8-bit characters.
void TasksPage::setmask(QString mask)
{
    setCheckedBits(weekdayBoxes(ui), QString::fromLatin1(mask.toLocal8Bit()));
}

QString TasksPage::getfenqu()
{
    return checkedBits(zoneBoxes(ui));
}

void TasksPage::setfenqu(QString fenqu)
{
    setCheckedBits(zoneBoxes(ui), QString::fromLatin1(fenqu.toLocal8Bit()));
}

// Also called by afterTaskAdded and afterTaskCommand as the refresh, so it lists the plan in this
// selector, which need not be the one chosen in comboBox_plant_3 for adding.
void TasksPage::on_pushButton_21_clicked()
{
    const QJsonObject plan = ui.comboBox_plant_2->currentData().toJsonObject();
    session->request()->postPlantId(session->url("user/list_task"), RequestCode::PlanTasks,
                                    idText(plan));
}

void TasksPage::on_pushButton_25_clicked()
{
    session->request()->postId(session->url("user/list_alltask"), RequestCode::AllTasks, "0");
}

void TasksPage::on_pushButton_28_clicked()
{
    ui.taskdetail->show();
}

void TasksPage::on_pushButton_close_detail_clicked()
{
    ui.taskdetail->hide();
}

void TasksPage::on_listWidget_plant_tasklist_doubleClicked(const QModelIndex &index)
{
    openTask(index.data(1001).toJsonObject());
}

void TasksPage::openTask(const QJsonObject &task)
{
    qCDebug(lcDevice) << task;
    Ui::TasksPage &p = ui;
    p.lineEdit_taskname->setText(task.value("name").toString());
    p.comboBox_play_mode->setCurrentIndex(numberOf(task.value("playmode")));
    p.timeEdit_task_start->setTime(
        QTime::fromString(task.value("starttime").toString(), timeFormat));
    p.timeEdit_task_end->setTime(QTime::fromString(task.value("endtime").toString(), timeFormat));
    p.comboBox_task_statu->setCurrentIndex(numberOf(task.value("task_status")));
    setmask(task.value("mask").toString());
    setfenqu(task.value("fenqu").toString());
    // Emptied first, or the files of the task opened before would stay in front and be sent with
    // this one's.
    p.listWidget_taskfiles->clear();
    p.label_taskid->setText(QString::number(numberOf(task.value("id"))));
    task_read = true;
    for (const QString &piece : taskFiles(task.value("files").toString())) {
        auto *item =
            new QListWidgetItem(QIcon(QStringLiteral(":/quku.png")), taskFileDisplayName(piece));
        // The text is decoded for reading; the name as the device wrote it stays under role 1001,
        // and that is what goes back.
        item->setData(1001, piece);
        p.listWidget_taskfiles->addItem(item);
    }
    p.taskdetail->show();
}

// Joins the names with the same "|" that taskFiles splits at; as empty pieces are kept, "a||b"
// becomes three rows and goes back as "a||b".
QByteArray TasksPage::taskFilesField() const
{
    QStringList names;
    const QListWidget *list = ui.listWidget_taskfiles;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->data(1001).toString();
    return names.join('|').toUtf8();
}

void TasksPage::on_pushButton_add_task_clicked()
{
    Ui::TasksPage &p = ui;
    const QJsonObject plan = p.comboBox_plant_3->currentData().toJsonObject();
    const QString name = p.lineEdit_taskname->text().trimmed();
    QString refusal;
    // A second press while the first task is on its way would add it twice.
    if (adding_task)
        return;
    // The first check that fails gives the message. Id 0 covers the placeholder from showNoPlans.
    // The start must be before the end on the same clock, so 08:00:00 to 08:00:00 and 23:00:00 to
    // 00:30:00 are both refused.
    if (numberOf(plan.value("id")) == 0)
        refusal = QStringLiteral("默认方案信息获取错误 检查网络  ");
    else if (name.isEmpty())
        refusal = QStringLiteral("任务名没写");
    else if (!(p.timeEdit_task_start->time() < p.timeEdit_task_end->time()))
        refusal = QStringLiteral("开始时间不能大于结束时间");
    else if (p.listWidget_taskfiles->count() == 0)
        refusal = QStringLiteral("任务里面没有文件");
    if (!refusal.isEmpty()) {
        Prompts::information(this, QStringLiteral("返回信息"), refusal);
        return;
    }
    // A QPointer goes back to null when the request object is destroyed, which lets the button
    // work again.
    adding_task = session->request();
    adding_task->postTask(session->url("user/add_task"), RequestCode::AddTask, idText(plan),
                          QByteArray::number(p.comboBox_play_mode->currentIndex()),
                          p.timeEdit_task_start->time().toString(timeFormat).toUtf8(),
                          p.timeEdit_task_end->time().toString(timeFormat).toUtf8(),
                          taskFilesField(), name.toUtf8(), getmask().toUtf8(), getfenqu().toUtf8());
}

// Sends a single field of the task whose id is in label_taskid; what else was changed in the panel
// stays unsent until its own button is pressed.
void TasksPage::editTask(const QString &field, const QByteArray &value)
{
    if (ui.label_taskid->text().isEmpty()) {
        Prompts::information(this, QStringLiteral("返回信息"),
                             QStringLiteral("请先双击打开这台设备上要修改的任务"));
        return;
    }
    session->request()->postIdField(session->url("user/edit_task"), RequestCode::EditTask,
                                    ui.label_taskid->text().toUtf8(), field, value);
}

// Guards the field buttons other than plan and files: with an empty or blank name they do nothing
// and show no message.
bool TasksPage::taskNamed() const
{
    return !ui.lineEdit_taskname->text().trimmed().isEmpty();
}

void TasksPage::on_pushButton_26_clicked()
{
    editTask("plantid", idText(ui.comboBox_plant_3->currentData().toJsonObject()));
}

void TasksPage::on_pushButton_task_name_clicked()
{
    if (taskNamed())
        editTask("name", ui.lineEdit_taskname->text().trimmed().toUtf8());
}

void TasksPage::on_pushButton_task_play_mode_clicked()
{
    // The selector's row number is the value sent, and openTask reads it back the same way, so
    // reordering the entries would change their meaning. The status selector works alike.
    if (taskNamed())
        editTask("playmode", QByteArray::number(ui.comboBox_play_mode->currentIndex()));
}

void TasksPage::on_pushButton_task_starttime_clicked()
{
    if (taskNamed())
        editTask("starttime", ui.timeEdit_task_start->time().toString(timeFormat).toUtf8());
}

void TasksPage::on_pushButton_task_endtime_clicked()
{
    if (taskNamed())
        editTask("endtime", ui.timeEdit_task_end->time().toString(timeFormat).toUtf8());
}

void TasksPage::on_pushButton_task_statu_clicked()
{
    if (taskNamed())
        editTask("task_status", QByteArray::number(ui.comboBox_task_statu->currentIndex()));
}

void TasksPage::on_pushButton_zhou_clicked()
{
    if (taskNamed())
        editTask("mask", getmask().toUtf8());
}

void TasksPage::on_pushButton_zhou_3_clicked()
{
    if (taskNamed())
        editTask("fenqu", getfenqu().toUtf8());
}

void TasksPage::on_pushButton_37_clicked()
{
    if (ui.listWidget_taskfiles->count() == 0) {
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("任务里面没有文件"));
        return;
    }
    editTask("files", taskFilesField());
}

void TasksPage::on_pushButton_32_clicked()
{
    session->request()->postV1(session->url("user/listfile"), RequestCode::PickerFileList);
}

void TasksPage::on_pushButton_36_clicked()
{
    // Deleting a QListWidgetItem takes it out of its list; without a current row the pointer is
    // null and nothing happens.
    delete ui.listWidget_taskfiles->currentItem();
}

void TasksPage::on_listWidget_taskfiles_doubleClicked(const QModelIndex &index)
{
    delete ui.listWidget_taskfiles->item(index.row());
}

void TasksPage::_select_file_back(QList<QListWidgetItem *> items)
{
    // An item can belong to one list at a time, so this list gets and owns clones. clone copies
    // the item's data too, and taskFilesField needs role 1001 from it.
    for (const QListWidgetItem *item : items)
        ui.listWidget_taskfiles->addItem(item->clone());
}

void TasksPage::showPicker(const QList<QListWidgetItem *> &files)
{
    // The dialogs belong to the window, as its other dialogs do.
    if (!file_picker) {
        file_picker = new Dialog_fileselect(window());
        connect(file_picker, &Dialog_fileselect::back_fileitem, this,
                &TasksPage::_select_file_back);
    }
    file_picker->clearList();
    for (QListWidgetItem *item : files)
        file_picker->appendCopy(item);
    file_picker->show();
}

void TasksPage::afterTaskAdded(const QJsonObject &o, int)
{
    Prompts::information(this, QStringLiteral("返回信息"), o.value("info").toString());
    on_pushButton_21_clicked();
}

void TasksPage::afterTaskCommand(const QJsonObject &, int code)
{
    // A code without an entry gives an empty message. Deleting is not here because the menu sends
    // it under AllTasks.
    static const QMap<int, QString> texts = {
        {RequestCode::EditTask, QStringLiteral("修改成功")},
        {RequestCode::StartTask, QStringLiteral("任务启动已发送")},
        {RequestCode::StopTask, QStringLiteral("任务停止已发送")},
        {RequestCode::AlarmTask, QStringLiteral("OK")},
    };
    Prompts::information(this, QStringLiteral("返回信息"), texts.value(code));
    on_pushButton_21_clicked();
}

void TasksPage::showTaskList(const QJsonObject &o, int code)
{
    fillTaskList(taskListOf(o), code);
}

bool TasksPage::showTaskListReply(const QByteArray &data, int code)
{
    const TaskListReply reply = readTaskList(data);
    if (!reply.read)
        return false;
    fillTaskList(reply, code);
    return true;
}

void TasksPage::fillTaskList(const TaskListReply &reply, int code)
{
    // A refused deletion (or list) sends no list: the one shown stays.
    if (reply.refused) {
        Prompts::information(this, QStringLiteral("返回信息"),
                             refusalText(QJsonObject{{"info", reply.info}}));
        return;
    }
    // A plan's own listing comes without a message; other codes, such as AllTasks after a
    // deletion, show the reply's info first.
    const bool detailed = code == RequestCode::PlanTasks;
    if (!detailed)
        Prompts::information(this, QStringLiteral("返回信息"), reply.info);
    QListWidget *list = ui.listWidget_plant_tasklist;
    // One repaint for the whole list, not one per item.
    list->setUpdatesEnabled(false);
    list->clear();
    const QIcon icon(QStringLiteral(":/zhibojian.png"));
    QHash<QRgb, QBrush> brushes; // one brush a colour, shared by its items
    QHash<int, QString> planNames;
    for (int i = 0; i < reply.tasks.size(); ++i) {
        const TaskEntry &task = reply.tasks[i];
        // Names are looked up once per plan: 200 tasks spread over 3 plans call taskPlanName 3
        // times and find the rest in the hash.
        auto name = planNames.find(task.plantid);
        if (name == planNames.end())
            name = planNames.insert(task.plantid, taskPlanName(task.plantid, session->plans()));
        // The index must be the task's place in the reply, since the item later fetches its object
        // with objects->at(index).
        auto *item = new TaskListItem(icon, taskListText(task, *name, detailed), reply.objects, i);
        if (detailed) {
            const QColor colour = taskListColor(task);
            if (colour.isValid()) {
                auto brush = brushes.find(colour.rgb());
                if (brush == brushes.end())
                    brush = brushes.insert(colour.rgb(), QBrush(colour));
                item->setForeground(*brush);
            }
        }
        list->addItem(item);
    }
    // Nothing may return between switching updates off and this line, or the list would stay
    // frozen. It also comes before the message about an empty plan, so the emptied list can be
    // redrawn by then.
    list->setUpdatesEnabled(true);
    if (reply.tasks.isEmpty())
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("这个方案还没任务"));
}

void TasksPage::_task_list_initRightMenu()
{
    // The actions read session and menu_task when triggered, not now, so this one menu serves
    // whichever task and device is current.
    task_menu = new QMenu(this);
    task_menu->setStyleSheet(QStringLiteral("QMenu{background-color:#353535; color:white;}"
                                            "QMenu::item{padding:2px 20px 2px 20px;}"
                                            "QMenu::item:selected{background-color:#555555;}"
                                            "QMenu::item:enabled{color:green;}"
                                            "QMenu::item:disabled{color:red;}"));
    act_alarm = task_menu->addAction(QStringLiteral("设置为报警任务"));
    act_delete = task_menu->addAction(QStringLiteral("删除任务"));
    act_start = task_menu->addAction(QStringLiteral("启动任务"));
    act_stop = task_menu->addAction(QStringLiteral("停止任务"));
    connect(act_alarm, &QAction::triggered, this, [this] {
        // Works as a switch: if task 7 is already the alarm task, "0" is sent to cancel it,
        // otherwise "7".
        const QByteArray id = menu_task.value("iswaring").toBool() ? "0" : idText(menu_task);
        session->request()->postId(session->url("user/save_waringid"), RequestCode::AlarmTask, id);
    });
    connect(act_delete, &QAction::triggered, this, [this] {
        // Sent under AllTasks, so the reply is treated as a new list rather than as a command's
        // result.
        session->request()->postId(session->url("user/del_task"), RequestCode::AllTasks,
                                   idText(menu_task));
    });
    connect(act_start, &QAction::triggered, this, [this] {
        session->request()->postId(session->url("user/start_task"), RequestCode::StartTask,
                                   idText(menu_task));
    });
    connect(act_stop, &QAction::triggered, this, [this] {
        session->request()->postId(session->url("user/stop_task"), RequestCode::StopTask,
                                   idText(menu_task));
    });
}

void TasksPage::_task_list_taskmenu(QPoint pos)
{
    on_PopupRightMenu(pos);
}

void TasksPage::on_pushButton_weekview_clicked()
{
    if (!week_view) {
        week_view = new WeekViewDialog(window());
        connect(week_view, &WeekViewDialog::taskActivated, this, &TasksPage::openTask);
    }
    week_view->load(session->url(QString()));
    week_view->show();
    week_view->raise();
}

void TasksPage::on_PopupRightMenu(QPoint pos)
{
    const QListWidgetItem *item = ui.listWidget_plant_tasklist->itemAt(pos);
    if (!item)
        return;
    // Must be set before the menu opens: popup returns at once and the actions use the task later.
    menu_task = item->data(1001).toJsonObject();
    qCDebug(lcDevice) << menu_task;
    const bool playing = menu_task.value("isplaying").toBool();
    act_start->setEnabled(!playing);
    act_delete->setEnabled(!playing);
    act_stop->setEnabled(playing);
    act_alarm->setText(menu_task.value("iswaring").toBool() ? QStringLiteral("报警任务【取消】")
                                                            : QStringLiteral("设置为报警任务"));
    task_menu->popup(QCursor::pos());
}
