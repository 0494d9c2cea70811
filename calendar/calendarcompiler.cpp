/*
 * Turns a checked school calendar into dated plans for the device, and works out the lists the
 * device would hold afterwards. compileCalendar looks up the template plans, walks the term day by
 * day, merges neighbouring days of the same run key into one plan and refuses names that collide
 * with the operator's own plans. compiledLists must then get the same plans and tasks, because a
 * compiled task holds only an index into its template's tasks. Both recognise the plans of an
 * earlier calendar through isCompiledPlan.
 */
#include "calendar/calendarcompiler.h"

#include "deviceapi/bitstext.h"
#include "deviceapi/listreply.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace
{

const int weekdays = 7;

const QString nameSeparator = QStringLiteral("·");

// The copies of a template's tasks for a run of days: every task as it is.
QList<CompiledTask> allTasks(const QList<QJsonObject> &tasks)
{
    QList<CompiledTask> out;
    for (int i = 0; i < tasks.size(); ++i)
        out.append({i, tasks[i].value("mask").toString()});
    return out;
}

// A make-up day on `date` ringing as `weekday` (1 = Monday): the term tasks that ring on that
// weekday, each ringing on the date's own weekday only.
QList<CompiledTask> makeUpTasks(const QList<QJsonObject> &tasks, int weekday, const QDate &date)
{
    // A 1 in a mask silences that weekday, Monday first, so the copy starts out silent all week
    // and a single 0 lets it ring. For Saturday 2026-10-10 dayOfWeek is 6, index 5 becomes 0 and
    // the mask is 1111101.
    QString mask(weekdays, QLatin1Char('1'));
    mask[date.dayOfWeek() - 1] = QLatin1Char('0');
    QList<CompiledTask> out;
    for (int i = 0; i < tasks.size(); ++i)
        if (!bitSet(tasks[i].value("mask").toString(), weekday - 1))
            out.append({i, mask});
    return out;
}

// The day's key for grouping into runs: the same key on consecutive days is one plan.
QString runKey(const CalendarDay &d)
{
    switch (d.kind) {
    case CalendarDay::Ordinary:
        return QStringLiteral("term");
    case CalendarDay::Special:
        return QStringLiteral("special:") + d.plan;
    case CalendarDay::MakeUp: // each make-up day is a plan of its own
    case CalendarDay::Holiday:
    case CalendarDay::Outside:
        break;
    }
    // An empty key never joins a run, so two make-up days in a row stay two plans, each with the
    // mask of its own date.
    return QString();
}

} // namespace

int CalendarCompilation::taskCount() const
{
    int n = 0;
    for (const CompiledPlan &p : plans)
        n += p.tasks.size();
    return n;
}

QString compiledPlanName(const QString &templateName, const QDate &first)
{
    // The name carries no year; checkCalendar keeps the term within a year, so no two first days
    // share month and day.
    return templateName + nameSeparator + first.toString(QStringLiteral("MMdd"));
}

bool isCompiledPlanOf(const QString &planName, const QStringList &templates)
{
    static const QRegularExpression suffix(QStringLiteral("·\\d{4}$"));
    const QRegularExpressionMatch m = suffix.match(planName);
    if (!m.hasMatch())
        return false;
    const QString base = planName.left(m.capturedStart());
    // 本学期作息·0901 leaves the base 本学期作息, which must be a template. Make-up days have no template of
    // their name, so their word is accepted by itself.
    return base == entryKindWord(CalendarEntry::MakeUp) || templates.contains(base);
}

bool isCompiledPlan(const QJsonObject &plan, bool holdsTasks, const QStringList &templates)
{
    const QString name = plan.value("name").toString();
    const QDate start = QDate::fromString(plan.value("startdate").toString(), "yyyy-MM-dd");
    // The start must be valid because an invalid date formats to an empty string, and every name
    // ends with that. With tasks, a plan named ·0901 must start on a 1 September; without tasks
    // the name alone decides.
    return isCompiledPlanOf(name, templates) &&
           (!holdsTasks || (start.isValid() && name.endsWith(start.toString("MMdd"))));
}

bool isCompiledPlan(const QJsonObject &plan, const QJsonArray &tasks, const QStringList &templates)
{
    return isCompiledPlan(plan, !tasksOfPlan(tasks, plan).isEmpty(), templates);
}

QJsonObject templatePlan(const QJsonArray &plans, const QString &name)
{
    for (const QJsonValue &v : plans) {
        const QJsonObject p = v.toObject();
        // Ids below 2 are passed over, so the default plan cannot serve as a template even when
        // the calendar names it.
        if (numberOf(p.value("id")) >= 2 && p.value("name").toString() == name)
            return p;
    }
    return QJsonObject();
}

QList<QJsonObject> tasksOfPlan(const QJsonArray &tasks, const QJsonObject &plan)
{
    QList<QJsonObject> out;
    const int id = numberOf(plan.value("id"));
    for (const QJsonValue &v : tasks)
        if (numberOf(v.toObject().value("plantid")) == id)
            out << v.toObject();
    return out;
}

CalendarCompilation compileCalendar(const SchoolCalendar &cal, const QJsonArray &plans,
                                    const QJsonArray &tasks)
{
    CalendarCompilation out;
    out.problem = checkCalendar(cal);
    if (!out.problem.isEmpty())
        return out;
    const CalendarEntry &term = *cal.term();
    QMap<QString, QList<QJsonObject>> templateTasks;
    for (const CalendarEntry &e : cal.entries) {
        if (e.kind != CalendarEntry::Term && e.kind != CalendarEntry::Special)
            continue;
        if (out.templates.contains(e.plan))
            continue;
        const QJsonObject plan = templatePlan(plans, e.plan);
        if (plan.isEmpty()) {
            out.problem = {e.line, QStringLiteral("the device has no plan %1").arg(e.plan)};
            return out;
        }
        out.templates << e.plan;
        templateTasks.insert(e.plan, tasksOfPlan(tasks, plan));
    }
    const QList<QJsonObject> &termTasks = templateTasks[term.plan];
    QString open; // the key of the run being built
    for (QDate d = term.first; d <= term.last; d = d.addDays(1)) {
        const CalendarDay day = calendarDay(cal, d);
        const QString key = runKey(day);
        // For a run from 1 to 3 September the first day sets end to the 2nd, and the next two move
        // it to the 3rd and the 4th, the day after the last. Weekends are ordinary days too and do
        // not split a run; the task masks deal with them.
        if (!key.isEmpty() && key == open) {
            out.plans.last().end = d.addDays(1);
            continue;
        }
        // The key is stored for holidays too, though they add no plan. Otherwise the ordinary days
        // after a holiday would match the run before it and stretch that plan across the holiday.
        open = key;
        CompiledPlan p;
        p.start = d;
        p.end = d.addDays(1);
        switch (day.kind) {
        case CalendarDay::Ordinary:
            p.kind = CompiledPlan::TermDays;
            p.templateName = term.plan;
            p.tasks = allTasks(termTasks);
            break;
        case CalendarDay::Special:
            p.kind = CompiledPlan::SpecialDays;
            p.templateName = day.plan;
            p.tasks = allTasks(templateTasks.value(day.plan));
            break;
        case CalendarDay::MakeUp:
            p.kind = CompiledPlan::MakeUpDay;
            p.templateName = term.plan;
            p.tasks = makeUpTasks(termTasks, day.weekday, d);
            break;
        case CalendarDay::Holiday:
        case CalendarDay::Outside:
            continue;
        }
        // Only the name uses the make-up word; templateName stays the term plan, which is where
        // compiledLists fetches the tasks to copy.
        p.name = compiledPlanName(p.kind == CompiledPlan::MakeUpDay
                                      ? entryKindWord(CalendarEntry::MakeUp)
                                      : p.templateName,
                                  d);
        out.plans << p;
    }
    // A plan of the operator's own under the name of a plan the calendar makes would be
    // taken for it and overwritten.
    QSet<QString> made;
    for (const CompiledPlan &p : qAsConst(out.plans))
        made << p.name;
    for (const QJsonValue &v : plans) {
        const QJsonObject p = v.toObject();
        const QString name = p.value("name").toString();
        if (numberOf(p.value("id")) >= 2 && made.contains(name) &&
            !isCompiledPlan(p, tasks, out.templates)) {
            out.problem = {0, QStringLiteral("the device's plan %1 was not made by a calendar (it "
                                             "starts on %2): rename it")
                                  .arg(name, p.value("startdate").toString())};
            out.plans.clear();
            return out;
        }
    }
    return out;
}

CompiledLists compiledLists(const CalendarCompilation &c, const QJsonArray &plans,
                            const QJsonArray &tasks)
{
    CompiledLists out;
    // Plans and tasks draw new ids from one sequence above both lists. With 40 the highest id, the
    // first plan gets 41, its two tasks 42 and 43, and the next plan 44, so one comparison with
    // firstCompiledId tells compiled from original.
    int top = 0;
    for (const QJsonArray *list : {&plans, &tasks})
        for (const QJsonValue &v : *list)
            top = qMax(top, numberOf(v.toObject().value("id")));
    out.firstCompiledId = top + 1;
    QSet<int> templateIds;
    QMap<QString, QJsonObject> templates;
    for (const QString &name : c.templates) {
        const QJsonObject plan = templatePlan(plans, name);
        templates.insert(name, plan);
        templateIds.insert(numberOf(plan.value("id")));
    }
    QSet<int> kept;
    for (const QJsonValue &v : plans) {
        QJsonObject p = v.toObject();
        if (isCompiledPlan(p, tasks, c.templates))
            continue;
        const int id = numberOf(p.value("id"));
        if (templateIds.contains(id))
            p.insert("status", 0);
        // Plans skipped above never enter kept, so the tasks of an earlier compilation drop out
        // with them in the next loop.
        kept.insert(id);
        out.plans.append(p);
    }
    for (const QJsonValue &v : tasks)
        if (kept.contains(numberOf(v.toObject().value("plantid"))))
            out.tasks.append(v);
    int next = out.firstCompiledId;
    for (const CompiledPlan &cp : c.plans) {
        const int planId = next++;
        out.plans.append(QJsonObject{{"id", planId},
                                     {"name", cp.name},
                                     {"status", 1},
                                     {"startdate", cp.start.toString("yyyy-MM-dd")},
                                     {"enddate", cp.end.toString("yyyy-MM-dd")}});
        const QList<QJsonObject> source = tasksOfPlan(tasks, templates.value(cp.templateName));
        for (const CompiledTask &ct : cp.tasks) {
            // Fields not set below, such as the name, come from the template's task. The playing
            // flag is reset because the original may be ringing when the lists are read.
            QJsonObject t = source.value(ct.source);
            t.insert("id", next++);
            t.insert("plantid", planId);
            t.insert("mask", ct.mask);
            t.insert("isplaying", false);
            out.tasks.append(t);
        }
    }
    return out;
}
