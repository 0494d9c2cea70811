#include "plans/tasktext.h"

#include "files/devicefilename.h"

QString taskListText(const QJsonObject &task, const QMap<int, QJsonObject> &plans, bool detailed)
{
    QString t = detailed ? QStringLiteral("[@fangan][@starttime]-[@endtime]【@name】-[@iswaring]-"
                                          "[@isplaying]-[@jinyong]")
                         : QStringLiteral("[@fangan][@starttime]-[@endtime]【@name】");
    const int plan = task.value("plantid").toInt();
    t.replace(QLatin1String("@fangan"), plans.contains(plan)
                                            ? plans.value(plan).value("name").toString()
                                            : QStringLiteral("无所属方案"));
    if (detailed) {
        if (task.value("iswaring").toBool())
            t.replace(QLatin1String("@iswaring"), QStringLiteral("报警任务"));
        else
            t.remove(QLatin1String("-[@iswaring]"));
        if (task.value("isplaying").toBool())
            t.replace(QLatin1String("@isplaying"), QStringLiteral("播放中"));
        else
            t.remove(QLatin1String("-[@isplaying]"));
        if (task.value("task_status").toInt() == 0)
            t.replace(QLatin1String("@jinyong"), QStringLiteral("禁用"));
        else
            t.remove(QLatin1String("-[@jinyong]"));
    }
    t.replace(QLatin1String("@starttime"), task.value("starttime").toString());
    t.replace(QLatin1String("@endtime"), task.value("endtime").toString());
    t.replace(QLatin1String("@name"), task.value("name").toString());
    return t;
}

QColor taskListColor(const QJsonObject &task)
{
    if (task.value("iswaring").toBool())
        return QColor(255, 0, 0);
    if (task.value("isplaying").toBool())
        return QColor(0, 255, 0);
    if (task.value("task_status").toInt() == 0)
        return QColor(172, 111, 132);
    return QColor();
}

QStringList taskFiles(const QString &files)
{
    return files.split('|');
}

QString taskFileDisplayName(const QString &deviceName)
{
    return decodeDeviceName(deviceName) + QStringLiteral(".mp3");
}

QString bitsText(const QList<bool> &bits)
{
    QString out;
    for (bool b : bits)
        out += b ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

bool bitSet(const QString &text, int i)
{
    return i < text.size() && text[i] == QLatin1Char('1');
}
