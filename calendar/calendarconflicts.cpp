/*
 * Finds tasks of the calendar's plans that clash with other tasks on the device, and reports each
 * pair once. It takes the lists the device would hold from compiledLists, hands weekSchedule one
 * week of the term at a time, and keeps only conflicts between a compiled task and one that is
 * not. Repeats are counted on the first line through a key, and lines stay in the order found. A
 * compilation with a problem, or a calendar without a term, also gives an empty list, so callers
 * must look at the problem first.
 */
#include "calendar/calendarconflicts.h"

#include "deviceapi/listreply.h"

#include <QMap>

namespace
{

struct Found {
    QString text;
    int moreDays = 0;
};

} // namespace

QStringList calendarConflicts(const SchoolCalendar &cal, const CalendarCompilation &c,
                              const QJsonArray &plans, const QJsonArray &tasks,
                              const WeekOptions &options)
{
    const CalendarEntry *term = cal.term();
    if (!c.problem.isEmpty() || !term)
        return {};
    const CompiledLists lists = compiledLists(c, plans, tasks);
    QMap<int, QJsonObject> planById;
    for (const QJsonValue &v : lists.plans)
        planById.insert(numberOf(v.toObject().value("id")), v.toObject());
    auto planName = [&](const QJsonObject &task) {
        return planById.value(numberOf(task.value("plantid"))).value("name").toString();
    };
    // Each week is worked out from the plans in effect in it alone: a year of ranges holds
    // thousands of tasks, and a week sees a few of them.
    struct Span {
        QJsonObject plan;
        QDate start;
        QDate end;
        QJsonArray tasks;
    };
    QMap<int, Span> spans;
    for (const QJsonValue &v : lists.plans) {
        const QJsonObject p = v.toObject();
        spans.insert(numberOf(p.value("id")),
                     {p,
                      QDate::fromString(p.value("startdate").toString(), "yyyy-MM-dd"),
                      QDate::fromString(p.value("enddate").toString(), "yyyy-MM-dd"),
                      {}});
    }
    for (const QJsonValue &v : lists.tasks) {
        auto it = spans.find(numberOf(v.toObject().value("plantid")));
        if (it != spans.end())
            it->tasks.append(v);
    }
    QMap<QString, int> byKey;
    QList<Found> found;
    // Weeks start on the Monday on or before the term's first day: for Wednesday 2026-09-02
    // dayOfWeek is 3 and addDays(-2) gives 2026-08-31.
    for (QDate monday = term->first.addDays(1 - term->first.dayOfWeek()); monday <= term->last;
         monday = monday.addDays(7)) {
        QJsonArray weekPlans;
        QJsonArray weekTasks;
        for (const Span &s : qAsConst(spans)) {
            // end is the first day no longer in effect, so a plan ending on 2026-09-07 is left out
            // of the week that starts that Monday.
            if (!(s.start < monday.addDays(7) && monday < s.end))
                continue;
            weekPlans.append(s.plan);
            for (const QJsonValue &t : s.tasks)
                weekTasks.append(t);
        }
        const WeekSchedule week = weekSchedule(weekPlans, weekTasks, monday, options);
        for (const ScheduleConflict &k : week.conflicts) {
            const QDate date = monday.addDays(k.day);
            // The first and last weeks may stick out of the term; conflicts on those days are
            // dropped.
            if (date < term->first || date > term->last)
                continue;
            const QJsonObject &a = week.blocks[k.first].task;
            const QJsonObject &b = week.blocks[k.second].task;
            const bool aCompiled = numberOf(a.value("plantid")) >= lists.firstCompiledId;
            if (aCompiled == (numberOf(b.value("plantid")) >= lists.firstCompiledId))
                continue; // the calendar's own, or two of the device's that were there before
            const QJsonObject &mine = aCompiled ? a : b;
            const QJsonObject &theirs = aCompiled ? b : a;
            // One line for the same pair of tasks at the same time, whichever range it is in.
            const QString template_ = planName(mine).section(QStringLiteral("·"), 0, -2);
            // The plan name has lost its last part, the date, so 本学期作息·0901 and 本学期作息·1009 give
            // one key. The weekday is not in the key: the same clash on Monday and Tuesday is one
            // line with one more day.
            const QString key = QStringList{template_,
                                            mine.value("name").toString(),
                                            planName(theirs),
                                            theirs.value("name").toString(),
                                            QString::number(k.start),
                                            QString::number(k.end)}
                                    .join('\n');
            if (byKey.contains(key)) {
                ++found[byKey.value(key)].moreDays;
                continue;
            }
            // The size before the append is the index the new entry gets.
            byKey.insert(key, found.size());
            // All the values go in with a single arg call, so a %1 inside a task's name is not
            // taken for a placeholder.
            found.append(
                {QStringLiteral("%1 %2 %3-%4 %5 (%6) / %7 (%8)")
                     .arg(date.toString("yyyy-MM-dd"), weekdayName(k.day), clockText(k.start),
                          clockText(k.end), mine.value("name").toString(), planName(mine),
                          theirs.value("name").toString(), planName(theirs)),
                 0});
        }
    }
    QStringList out;
    for (const Found &f : qAsConst(found))
        out << (f.moreDays ? f.text + QStringLiteral(" and %1 more day(s)").arg(f.moreDays)
                           : f.text);
    return out;
}
