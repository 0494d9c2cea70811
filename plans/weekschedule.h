#pragma once

#include <QDate>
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
// after its start time (or whose times do not read as "HH:mm:ss") is an error: the task page
// refuses to add such a task, so it never runs past midnight here; it is listed among the
// errors and not placed in the week.
struct ScheduledBlock {
    QJsonObject task;
    int day = 0;   // 0 = Monday ... 6 = Sunday
    int start = 0; // seconds after midnight
    int end = 0;
    int zones = 0; // bit z set: output zone z + 1
    bool conflicting = false;
};

// Two blocks of the same day that overlap in time and share at least one output zone.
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
WeekSchedule weekSchedule(const QJsonArray &plans, const QJsonArray &tasks, const QDate &day);

QString weekdayName(int day);   // "周一" ... "周日"
QString clockText(int seconds); // "HH:mm:ss"; 86400 is "24:00:00"
// "周一 3月4日 08:00:00-08:01:00 升旗 / 第一节上课"
QString conflictText(const WeekSchedule &week, const ScheduleConflict &c);
