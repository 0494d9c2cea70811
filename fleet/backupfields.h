#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

// How the backup document and the restore planning read a device's replies.
namespace BackupFields
{
// A number the device may send as a JSON number or as text.
int intOf(const QJsonValue &v);
QString textOf(const QJsonValue &v);
// Where the configuration reply shows a saved setting.
QString configKey(const QString &settingKey);
// The task members a restore sets (add_task, edit_task), in the task panel's order.
inline const QStringList knownTaskMembers = {"name",        "playmode", "starttime", "endtime",
                                             "task_status", "mask",     "fenqu",     "files"};
} // namespace BackupFields
