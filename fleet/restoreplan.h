#pragma once

#include "fleet/backupdoc.h"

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
