#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What the reading requests tell about one device: the configuration reply
// (user/get_config), the plan list (user/list_plant), every task (user/list_alltask) and the
// file list (user/listfile), each as the device sent it.
struct DeviceSnapshot {
    QJsonObject config;
    QDateTime configAt; // when the configuration, and the clock in it, came
    QJsonArray plans;
    QJsonArray tasks;
    QJsonArray files;
};

// The device clock in a configuration reply: "yyyy-MM-dd HH:mm:ss" and a four-character zone
// suffix. Invalid when absent or unreadable.
QDateTime deviceClock(const QJsonObject &config);

// The status figures of one device: vs_code, sn, time (as sent), clockOffsetSeconds (device
// clock minus `now`, absent when the clock is unreadable), plans, tasks, files.
QJsonObject statusFigures(const DeviceSnapshot &s, const QDateTime &now);

// The backup document. Plans and tasks refer to each other by name, and tasks to files by the
// device's file name, so a backup restores onto another device. Layout (version 1):
//   format "lumoravexa-device-backup", version 1, created (UTC, ISO 8601),
//   device {host, sn, vs_code, time},
//   settings {fuwuip, fuwuport, localcdn, upstreamcdn, isautoconnect, isopenws, isopentcp,
//             isgfdyuan, isfenqu, vol}, zoneOutputs "111111",
//   plans [{name, default, status, startdate, enddate,
//           tasks [{name, playmode, starttime, endtime, task_status, mask, fenqu, files [..]}]}],
//   alarmTask {plan, planRank, task, taskRank} or null (a rank counts the plans, or the plan's
//             tasks, of the same name before it: 0 for the first),
//   files [{name, deviceName}].
namespace Backup
{
inline constexpr char format[] = "lumoravexa-device-backup";
inline constexpr int version = 1;
// The settings the settings page saves one by one (user/save_<key>), in the page's order.
QStringList settingKeys();
} // namespace Backup

QJsonObject buildBackup(const DeviceSnapshot &s, const QString &host, const QDateTime &created);
// Empty when doc is a backup this program can restore; otherwise why not.
QString backupProblem(const QJsonObject &doc);
// A backup without what changes from one reading to the next of the same content: the
// device facts and the time it was made. Two devices holding the same set-up give equal ones.
QJsonObject backupContent(const QJsonObject &doc);
