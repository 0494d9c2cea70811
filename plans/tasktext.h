#pragma once

#include "deviceapi/bitstext.h"
#include "deviceapi/listreply.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// How a task is listed: "[plan][start]-[end]【name】" with the alarm, playing and disabled
// marks when detailed; the plan is looked up in the last plan list.
QString taskListText(const TaskEntry &task, const QMap<int, QJsonObject> &plans, bool detailed);
// The same with the plan's name already looked up (the text for a task of no known plan).
QString taskListText(const TaskEntry &task, const QString &planName, bool detailed);
QString taskPlanName(int plantid, const QMap<int, QJsonObject> &plans);
QString taskListText(const QJsonObject &task, const QMap<int, QJsonObject> &plans, bool detailed);
// Red for the alarm task, else green while playing, else (172, 111, 132) when disabled;
// invalid (the default colour) otherwise.
QColor taskListColor(const TaskEntry &task);
QColor taskListColor(const QJsonObject &task);

// The device file names of a task, split at "|" with empty pieces kept.
QStringList taskFiles(const QString &files);
// A task file as shown: the decoded device name followed by ".mp3".
QString taskFileDisplayName(const QString &deviceName);
