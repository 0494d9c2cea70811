/*
 * Turns a task into the text, colour and file names shown for it. The JSON overloads convert with
 * taskEntryOf and call the TaskEntry ones; the overload taking a plan map looks the name up and
 * passes it on, so the wording is kept in one place and the colour choice in another.
 */
#include "plans/tasktext.h"

#include "files/devicefilename.h"

#include <QStringBuilder>

QString taskPlanName(int plantid, const QMap<int, QJsonObject> &plans)
{
    // A plan that is found but has no name gives an empty string; the fallback text is for unknown
    // ids.
    const auto plan = plans.constFind(plantid);
    return plan != plans.cend() ? plan->value(QLatin1String("name")).toString()
                                : QStringLiteral("无所属方案");
}

QString taskListText(const TaskEntry &task, const QMap<int, QJsonObject> &plans, bool detailed)
{
    return taskListText(task, taskPlanName(task.plantid, plans), detailed);
}

QString taskListText(const TaskEntry &task, const QString &planName, bool detailed)
{
    // "[@fangan][@starttime]-[@endtime]【@name】-[@iswaring]-[@isplaying]-[@jinyong]" filled
    // in one go, so no field's own text is ever taken for a placeholder.
    QString t = QLatin1Char('[') % planName % QLatin1String("][") % task.starttime %
                QLatin1String("]-[") % task.endtime % QStringLiteral("]【") % task.name %
                QStringLiteral("】");
    if (!detailed)
        return t;
    if (task.iswaring)
        t += QStringLiteral("-[报警任务]");
    if (task.isplaying)
        t += QStringLiteral("-[播放中]");
    if (task.task_status == 0)
        t += QStringLiteral("-[禁用]");
    return t;
}

QString taskListText(const QJsonObject &task, const QMap<int, QJsonObject> &plans, bool detailed)
{
    return taskListText(taskEntryOf(task), plans, detailed);
}

QColor taskListColor(const TaskEntry &task)
{
    // The first match decides, so a playing alarm task is red, while its detailed text carries
    // both marks.
    if (task.iswaring)
        return QColor(255, 0, 0);
    if (task.isplaying)
        return QColor(0, 255, 0);
    if (task.task_status == 0)
        return QColor(172, 111, 132);
    return QColor();
}

QColor taskListColor(const QJsonObject &task)
{
    return taskListColor(taskEntryOf(task));
}

QStringList taskFiles(const QString &files)
{
    // An empty string gives one empty piece, not an empty list.
    return files.split('|');
}

QString taskFileDisplayName(const QString &deviceName)
{
    return decodeDeviceName(deviceName) + QStringLiteral(".mp3");
}
