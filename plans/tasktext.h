#pragma once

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
QString taskListText(const QJsonObject &task, const QMap<int, QJsonObject> &plans, bool detailed);
// Red for the alarm task, else green while playing, else (172, 111, 132) when disabled;
// invalid (the default colour) otherwise.
QColor taskListColor(const TaskEntry &task);
QColor taskListColor(const QJsonObject &task);

// The device file names of a task, split at "|" with empty pieces kept.
QStringList taskFiles(const QString &files);
// A task file as shown: the decoded device name followed by ".mp3".
QString taskFileDisplayName(const QString &deviceName);

// A row of check boxes as "1"/"0" text, and back: position i is set exactly when the
// character i of the text is "1".
QString bitsText(const QList<bool> &bits);
bool bitSet(const QString &text, int i);
