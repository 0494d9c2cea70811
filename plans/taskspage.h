#pragma once

#include "plans/planselector.h"
#include "ui_taskspage.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class DeviceSession;
class Dialog_fileselect;
class QAction;
class QHTTP;
class QListWidgetItem;
class QMenu;
struct TaskListReply;
class WeekViewDialog;

// Page 2: the tasks of a plan, the task detail panel, the task menu and the week view.
class TasksPage : public QWidget
{
    Q_OBJECT
public:
    explicit TasksPage(QWidget *parent = nullptr);
    // Another device: the plans, tasks and the panel of the previous one go.
    void setSession(DeviceSession *s);

    // Reply effects.
    void afterTaskAdded(const QJsonObject &o, int code);
    void showTaskList(const QJsonObject &o, int code);
    // The long lists, read straight from the reply; false when it is not a JSON object that
    // reader takes, and the general reading goes on.
    bool showTaskListReply(const QByteArray &data, int code);
    void afterTaskCommand(const QJsonObject &o, int code);
    // The device's files to choose from, for the task being edited.
    void showPicker(const QList<QListWidgetItem *> &files);

    // The task menu and the task it was opened on.
    QMenu *taskMenu() const { return task_menu; }
    QAction *alarmAction() const { return act_alarm; }
    QAction *deleteAction() const { return act_delete; }
    QAction *startAction() const { return act_start; }
    QAction *stopAction() const { return act_stop; }

    // Shows the task menu for the item under pos (list coordinates).
    void on_PopupRightMenu(QPoint pos);

public slots:
    void on_pushButton_21_clicked();
    void on_pushButton_25_clicked();
    void on_pushButton_28_clicked();
    void on_pushButton_close_detail_clicked();
    void on_listWidget_plant_tasklist_doubleClicked(const QModelIndex &index);
    void on_pushButton_add_task_clicked();
    void on_pushButton_26_clicked();
    void on_pushButton_task_name_clicked();
    void on_pushButton_task_play_mode_clicked();
    void on_pushButton_task_starttime_clicked();
    void on_pushButton_task_endtime_clicked();
    void on_pushButton_task_statu_clicked();
    void on_pushButton_zhou_clicked();
    void on_pushButton_zhou_3_clicked();
    void on_pushButton_37_clicked();
    void on_pushButton_32_clicked();
    void on_pushButton_36_clicked();
    void on_listWidget_taskfiles_doubleClicked(const QModelIndex &index);
    void _select_file_back(QList<QListWidgetItem *> items);
    QString getmask();
    void setmask(QString mask);
    QString getfenqu();
    void setfenqu(QString fenqu);
    void _task_list_initRightMenu();
    void _task_list_taskmenu(QPoint pos);
    void on_pushButton_weekview_clicked();

private:
    void editTask(const QString &field, const QByteArray &value);
    bool taskNamed() const;
    QByteArray taskFilesField() const;
    void openTask(const QJsonObject &task);
    void fillTaskList(const TaskListReply &reply, int code);

    Ui::TasksPage ui;
    DeviceSession *session = nullptr;
    PlanIcons planIcons;
    Dialog_fileselect *file_picker = nullptr; // made on first use
    QMenu *task_menu = nullptr;
    QAction *act_alarm = nullptr;
    QAction *act_delete = nullptr;
    QAction *act_start = nullptr;
    QAction *act_stop = nullptr;
    QJsonObject menu_task;
    WeekViewDialog *week_view = nullptr; // made on first use
    QPointer<QHTTP> adding_task;         // the new task on its way to the device
    bool task_read = false;              // label_taskid holds an id the device sent
};
