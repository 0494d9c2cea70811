#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the device will play in one calendar week, Monday first, worked out from its plans and
// tasks alone.
//
// A task runs on a day when its plan is enabled (`status` 1) and in effect that day (from its
// start date up to, not including, its end date), the task is enabled (`task_status` not 0)
// and its weekday mask does not mask the day ("1" at the day's position masks it).
//
// A task runs from its start to its end time on the same day. A task whose end time is not
// after its start time (or whose times do not read as "HH:mm:ss") cannot be placed: the task
// page refuses to add such a task, and what the device does with one is not known here. It is
// listed among the time errors and not drawn.
//
// Numbers the device sends as text ("plantid":"3") read as numbers.
struct ScheduledBlock {
    QJsonObject task;
    int day = 0;   // 0 = Monday ... 6 = Sunday
    int start = 0; // seconds after midnight
    int end = 0;
    int zones = 0; // bit z set: output zone z + 1
    bool conflicting = false;
    // Play mode 0: the files play through once, not cut at the end time, so the task may
    // sound beyond its block.
    bool notCutAtEnd = false;
};

struct WeekOptions {
    // The device's "输出分区是否生效" (isfenqu): when off, the zones do not keep tasks apart.
    bool zonesSeparate = true;
};

// The options a device configuration reply (user/get_config) gives: isfenqu "1" or 1 makes
// zones separate; an empty reply leaves the defaults.
WeekOptions weekOptions(const QJsonObject &config);
// The device clock in a configuration reply ("yyyy-MM-dd HH:mm:ss" and a four-character zone
// suffix); invalid when absent or unreadable.
QDateTime deviceClockOf(const QJsonObject &config);

// Two blocks of the same day that overlap in time and share at least one output zone (any
// two that overlap, when zones do not separate).
struct ScheduleConflict {
    int first = 0; // indexes into WeekSchedule::blocks, first < second
    int second = 0;
    int day = 0;
    int start = 0; // the overlap, seconds after midnight
    int end = 0;
};

struct WeekSchedule {
    QDate monday;
    QList<ScheduledBlock> blocks; // by day, then start time, then task id
    QList<ScheduleConflict> conflicts;
    QList<QJsonObject> timeErrors; // tasks that would run this week but end before they start
};

// The week that holds day.
WeekSchedule weekSchedule(const QJsonArray &plans, const QJsonArray &tasks, const QDate &day,
                          const WeekOptions &options = {});

QString weekdayName(int day);   // "周一" ... "周日"
QString clockText(int seconds); // "HH:mm:ss"; 86400 is "24:00:00"
// What a block shows: "⚠ " for the alarm task, the name, and "（播完为止）" when the task is
// not cut at its end time.
QString blockLabel(const ScheduledBlock &b);
// "周一 3月4日 08:00:00-08:01:00 升旗 / 第一节上课"
QString conflictText(const WeekSchedule &week, const ScheduleConflict &c);
