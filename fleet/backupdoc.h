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

// One change a restore makes on a device, with everything needed to send it.
struct RestoreStep {
    enum Kind {
        SaveSetting, // user/save_<key>, code 19
        SaveZones,   // user/save_fenqu6, code 21
        SetVolume,   // user/set_amixer numid 1, code 18 (the settings page's volume)
        UploadFile,  // user/uploadfile, code 2
        AddPlan,     // user/add_plant, code 7
        PlanStatus,  // user/enable_plant or user/disable_plant, code 10
        PlanDates,   // user/edit_plantdate, code 11
        AddTask,     // user/add_task, code 13
        EditTask,    // user/edit_task, code 16
        SetAlarm,    // user/save_waringid, code 24
        DeleteTask,  // user/del_task, code 15
        DeletePlan,  // user/del_plant, code 8
        DeleteFile,  // user/deletefile, code 5
    };
    Kind kind = SaveSetting;
    // The step needs the id of a plan or task that an earlier step only creates: it is shown
    // by a dry run, and sent after the device has been read again.
    bool deferred = false;
    QString plan; // plan name (plan and task steps)
    QString task; // task name (task steps, alarm)
    // Among equal names, the how-manieth this plan or task is (0 for the first); where it lies
    // in the backup (-1 for the target's own plans and tasks, which only deletions touch).
    int planRank = 0;
    int taskRank = 0;
    int planIndex = -1;
    int taskIndex = -1;
    int id = 0;  // the target's plan id (plan steps, AddTask) or task id (task steps)
    QString key; // setting or task field
    QString value;
    QString value2;   // PlanDates: the end date (value is the start), "yyyy-M-d"
    QJsonObject args; // AddTask: plantid is id; playmode, starttime, endtime, files, name, ...
    QString path;     // UploadFile: the local file; DeleteFile: value is the device name

    // "create plan 早操", "set task 早操/上课铃 starttime to 08:00:00", ...; the second of
    // equal names is "上课铃 #2".
    QString text() const;
    // {action, ...}: the same as data.
    QJsonObject toJson() const;
    // Equal steps are the same change: a later round does not send one twice.
    QString identity() const;
    bool isDeletion() const
    {
        return kind == DeleteTask || kind == DeletePlan || kind == DeleteFile;
    }
};

struct RestoreOptions {
    bool prune = false;
    bool force = false; // restore onto a device that is not the backup's and is set up
    // Local audio files by display name (the name the device lists, without ".mp3").
    QMap<QString, QString> localFiles;
};

struct RestorePlan {
    QList<RestoreStep> steps;
    QStringList missingFiles; // display names named by tasks, on neither the target nor disk
    QStringList notes;        // settings the window would not send, and the like
    bool changesNothing() const { return steps.isEmpty(); }
};

// What restoring `backup` onto a device now holding `target` changes, in the order it is
// sent: settings, zone outputs, volume, uploads, plans, tasks, the alarm task, then (with
// prune) deletions. Plans are matched by name (the default plan by being the default),
// tasks by name within their plan; the n-th of equal names matches the n-th.
RestorePlan planRestore(const QJsonObject &backup, const DeviceSnapshot &target,
                        const RestoreOptions &options);

// Empty when `backup` may go onto `target` unasked: the target is the device the backup was
// made of (same serial), or it holds nothing beyond an empty default plan. Otherwise why not.
QString wrongDevice(const QJsonObject &backup, const DeviceSnapshot &target);

// Files in dir usable for a restore, by display name: "bell.mp3" serves the name "bell".
QMap<QString, QString> localAudioFiles(const QString &dir);
