/*
 * Turns a device's plan and task JSON into one week of timed blocks, finds which of them collide,
 * and formats the result as text. weekSchedule() drops tasks that do not run, makes one block per
 * task and day, sorts the blocks and then calls findConflicts(), whose scan relies on that order.
 * Conflicts refer to blocks by index, so the block list must not be reordered or filtered
 * afterwards. Nothing is kept between calls.
 */
#include "plans/weekschedule.h"

#include "deviceapi/listreply.h"
#include "plans/tasktext.h"

#include <QMap>
#include <QTime>

#include <algorithm>

namespace
{

const int weekdays = 7;
const int zoneCount = 6;

// Seconds after midnight, or -1 when the text is no time of day.
int secondsOf(const QJsonValue &v)
{
    // The format is strict: "08:01:00" gives 28860, while "24:00:00" is no valid QTime and gives
    // -1. A JSON value that is not a string reads as empty text and gives -1 too.
    const QTime t = QTime::fromString(v.toString(), QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : -1;
}

bool planRunsOn(const QJsonObject &plan, const QDate &day)
{
    // An empty plan object yields invalid dates, so it runs on no day. With dates 2024-03-04 and
    // 2024-03-08 the plan runs on the 4th to the 7th; equal dates give no day at all.
    const QDate start = QDate::fromString(plan.value("startdate").toString(), "yyyy-MM-dd");
    const QDate end = QDate::fromString(plan.value("enddate").toString(), "yyyy-MM-dd");
    return numberOf(plan.value("status")) == 1 && start.isValid() && end.isValid() &&
           start <= day && day < end;
}

int zonesOf(const QJsonObject &task)
{
    const QString fenqu = task.value("fenqu").toString();
    int zones = 0;
    // Bits 0 and 5 set give 1 | 32 = 33. A task with no zone gives 0, which shares a zone with
    // nothing.
    for (int z = 0; z < zoneCount; ++z)
        if (bitSet(fenqu, z))
            zones |= 1 << z;
    return zones;
}

void findConflicts(WeekSchedule &week, const WeekOptions &options)
{
    QList<ScheduledBlock> &b = week.blocks;
    for (int i = 0; i < b.size(); ++i) {
        // Blocks are sorted by day and start: later blocks of the day start no earlier.
        for (int j = i + 1; j < b.size() && b[j].day == b[i].day && b[j].start < b[i].end; ++j) {
            // Skips only this pair: a later block may still overlap block i and share a zone with
            // it.
            if (options.zonesSeparate && !(b[i].zones & b[j].zones))
                continue;
            // Block j starts no earlier than block i, so the overlap begins at its start:
            // 28800-29400 and 29100-30000 collide over 29100-29400. Blocks that merely touch are
            // not paired.
            week.conflicts.append({i, j, b[i].day, b[j].start, std::min(b[i].end, b[j].end)});
            b[i].conflicting = b[j].conflicting = true;
        }
    }
}

} // namespace

WeekOptions weekOptions(const QJsonObject &config)
{
    WeekOptions o;
    const QJsonValue v = config.value("isfenqu");
    if (!v.isUndefined() && !v.isNull())
        o.zonesSeparate = numberOf(v) == 1 || v.toBool();
    return o;
}

QDateTime deviceClockOf(const QJsonObject &config)
{
    const QString text = config.value("time").toString();
    // Guards chopped(), which must not be asked to remove more characters than there are.
    if (text.size() <= 4)
        return QDateTime();
    return QDateTime::fromString(text.chopped(4), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

WeekSchedule weekSchedule(const QJsonArray &plans, const QJsonArray &tasks, const QDate &day,
                          const WeekOptions &options)
{
    WeekSchedule week;
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Thursday goes back 3 days and a
    // Sunday 6.
    week.monday = day.addDays(1 - day.dayOfWeek());
    QMap<int, QJsonObject> planById;
    for (const QJsonValue &p : plans)
        planById.insert(numberOf(p.toObject().value("id")), p.toObject());

    for (const QJsonValue &v : tasks) {
        const QJsonObject task = v.toObject();
        if (numberOf(task.value("task_status")) == 0)
            continue;
        // An unknown plan id gives an empty object, which planRunsOn() rejects for each day, so
        // the task is dropped.
        const QJsonObject plan = planById.value(numberOf(task.value("plantid")));
        const QString mask = task.value("mask").toString();
        QList<int> days;
        for (int d = 0; d < weekdays; ++d)
            if (!bitSet(mask, d) && planRunsOn(plan, week.monday.addDays(d)))
                days << d;
        // Decided before the times are read, so a task with bad times is reported only in a week
        // it would run in.
        if (days.isEmpty())
            continue;
        const int start = secondsOf(task.value("starttime"));
        const int end = secondsOf(task.value("endtime"));
        // An unreadable end is -1 and so is caught by the second test once start is 0 or more.
        if (start < 0 || end <= start) {
            week.timeErrors << task;
            continue;
        }
        const bool notCut = numberOf(task.value("playmode")) == 0;
        for (int d : qAsConst(days))
            week.blocks.append({task, d, start, end, zonesOf(task), false, notCut});
    }
    // The task id settles ties, since std::sort does not keep the order of equal elements.
    std::sort(week.blocks.begin(), week.blocks.end(),
              [](const ScheduledBlock &a, const ScheduledBlock &b) {
                  const auto key = [](const ScheduledBlock &x) {
                      return std::make_tuple(x.day, x.start, numberOf(x.task.value("id")));
                  };
                  return key(a) < key(b);
              });
    findConflicts(week, options);
    return week;
}

QString weekdayName(int day)
{
    static const char *names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    // The index is not checked: day must be 0 to 6.
    return QString::fromUtf8(names[day]);
}

QString clockText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString blockLabel(const ScheduledBlock &b)
{
    QString label = b.task.value("name").toString();
    if (b.task.value("iswaring").toBool())
        label.prepend(QStringLiteral("⚠ "));
    if (b.notCutAtEnd)
        label += QStringLiteral("（播完为止）");
    return label;
}

QString conflictText(const WeekSchedule &week, const ScheduleConflict &c)
{
    // The texts go to one arg() call, which replaces all markers in a single pass, so a "%1"
    // inside a task name stays as it is.
    return QStringLiteral("%1 %2 %3-%4 %5 / %6")
        .arg(weekdayName(c.day), week.monday.addDays(c.day).toString(QStringLiteral("M月d日")),
             clockText(c.start), clockText(c.end),
             week.blocks[c.first].task.value("name").toString(),
             week.blocks[c.second].task.value("name").toString());
}
