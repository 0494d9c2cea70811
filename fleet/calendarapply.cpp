#include "fleet/calendarapply.h"

#include "calendar/calendarconflicts.h"
#include "deviceapi/listreply.h"

#include <QMap>
#include <QSet>

namespace
{

const char *deviceDate = "yyyy-MM-dd";

QJsonObject compiledPlanDoc(const CompiledPlan &cp, const QJsonArray &templateTasks, int status)
{
    QJsonArray tasks;
    for (const CompiledTask &ct : cp.tasks) {
        QJsonObject t = templateTasks.at(ct.source).toObject();
        t.insert("mask", ct.mask);
        tasks.append(t);
    }
    return {{"name", cp.name},
            {"default", false},
            {"status", status},
            {"startdate", cp.start.toString(deviceDate)},
            {"enddate", cp.end.toString(deviceDate)},
            {"tasks", tasks}};
}

// The index of the rank-th task of that name; -1 for none.
int taskIndex(const QJsonArray &tasks, const QString &name, int rank)
{
    for (int i = 0, seen = 0; i < tasks.size(); ++i)
        if (tasks[i].toObject().value("name").toString() == name && seen++ == rank)
            return i;
    return -1;
}

// Where the alarm task goes when it is a task of a template or of a compiled plan the
// calendar no longer makes: the same task of the compiled plan in effect today, else of the
// first that holds a copy. The alarm as it is otherwise.
QJsonObject movedAlarm(const QJsonObject &alarm, const CalendarCompilation &c,
                       const QMap<QString, QJsonArray> &templateTasks, const QDate &today)
{
    if (alarm.isEmpty())
        return alarm;
    const QString plan = alarm.value("plan").toString();
    const int planRank = alarm.value("planRank").toInt();
    const bool onTemplate = planRank == 0 && c.templates.contains(plan);
    bool madeAgain = false;
    for (const CompiledPlan &cp : c.plans)
        madeAgain = madeAgain || (cp.name == plan && planRank == 0);
    if (!onTemplate && (madeAgain || !isCompiledPlanOf(plan, c.templates)))
        return alarm;
    QString templateName = plan;
    if (!onTemplate) {
        templateName = plan.section(QStringLiteral("·"), 0, -2);
        if (!c.templates.contains(templateName)) // a make-up day's plan
            templateName = c.templates.value(0);
    }
    const QString task = alarm.value("task").toString();
    const int source = taskIndex(templateTasks.value(templateName), task,
                                 onTemplate ? alarm.value("taskRank").toInt() : 0);
    if (source < 0)
        return alarm;
    const CompiledPlan *chosen = nullptr;
    for (const CompiledPlan &cp : c.plans) {
        if (cp.templateName != templateName)
            continue;
        bool holds = false;
        for (const CompiledTask &ct : cp.tasks)
            holds = holds || ct.source == source;
        if (!holds)
            continue;
        if (!chosen || (cp.start <= today && today < cp.end))
            chosen = &cp;
        if (cp.start <= today && today < cp.end)
            break;
    }
    if (!chosen)
        return alarm;
    // The copy's rank among the tasks of its name in the compiled plan.
    int rank = 0;
    for (const CompiledTask &ct : chosen->tasks) {
        if (ct.source == source)
            break;
        if (templateTasks.value(templateName).at(ct.source).toObject().value("name") == task)
            ++rank;
    }
    return {{"plan", chosen->name}, {"planRank", 0}, {"task", task}, {"taskRank", rank}};
}

} // namespace

QJsonObject calendarTarget(const CalendarCompilation &c, const DeviceSnapshot &device,
                           CalendarStage stage, const CalendarStart &start)
{
    QJsonObject doc = buildBackup(device, QString(), QDateTime());
    // Settings, zone outputs and volume are left as they are.
    doc.insert("settings", QJsonObject());
    doc.remove("zoneOutputs");
    const QJsonArray have = doc.value("plans").toArray();
    const bool switched = stage != CalendarStage::Stage;
    const bool removed = stage == CalendarStage::Remove || stage == CalendarStage::Whole;

    // The templates: the first plan of each name that is not the default plan.
    QMap<QString, QJsonArray> templateTasks;
    QSet<int> templateIndexes;
    for (int i = 0; i < have.size(); ++i) {
        const QJsonObject p = have[i].toObject();
        const QString name = p.value("name").toString();
        if (!p.value("default").toBool() && c.templates.contains(name) &&
            !templateTasks.contains(name)) {
            templateTasks.insert(name, p.value("tasks").toArray());
            templateIndexes.insert(i);
        }
    }
    QMap<QString, const CompiledPlan *> made;
    for (const CompiledPlan &cp : c.plans)
        made.insert(cp.name, &cp);

    // The compiled plans come first, so that they are enabled before the templates are
    // disabled: a device stopped in between rings twice for a moment rather than not at all.
    // Equal names keep their order, which is what matches them.
    QJsonArray compiled;
    QJsonArray others;
    QMap<QString, int> status; // compiled plans the device holds: their status
    // Those that ring now are left as they are until the switch: new dates or tasks on one
    // of them before the others change would ring a day twice or not at all.
    QMap<QString, QJsonObject> ringingNow;
    for (int i = 0; i < have.size(); ++i) {
        QJsonObject p = have[i].toObject();
        const QString name = p.value("name").toString();
        if (templateIndexes.contains(i)) {
            if (switched)
                p.insert("status", 0);
        } else if (!p.value("default").toBool() &&
                   isCompiledPlan(p, !p.value("tasks").toArray().isEmpty(), c.templates)) {
            if (made.contains(name) && !status.contains(name)) {
                status.insert(name,
                              start.heldBefore.contains(name) ? p.value("status").toInt() : 0);
                if (status.value(name) != 0)
                    ringingNow.insert(name, p);
                continue;
            }
            if (removed)
                continue; // no longer made: deleted
            if (switched)
                p.insert("status", 0);
        }
        others.append(p);
    }
    for (const CompiledPlan &cp : c.plans) {
        if (!switched && ringingNow.contains(cp.name))
            compiled.append(ringingNow.value(cp.name));
        else
            compiled.append(compiledPlanDoc(cp, templateTasks.value(cp.templateName),
                                            switched ? 1 : status.value(cp.name, 0)));
    }
    for (const QJsonValue &p : qAsConst(others))
        compiled.append(p);
    doc.insert("plans", compiled);
    if (switched) {
        const QJsonObject alarm =
            movedAlarm(doc.value("alarmTask").toObject(), c, templateTasks, start.today);
        doc.insert("alarmTask", alarm.isEmpty() ? QJsonValue(QJsonValue::Null) : alarm);
    }
    return doc;
}

RestorePlan planCalendar(const CalendarCompilation &c, const DeviceSnapshot &device,
                         CalendarStage stage, const CalendarStart &start)
{
    RestoreOptions options;
    options.prune = stage == CalendarStage::Remove || stage == CalendarStage::Whole;
    // Plans of the operator's own that only have a compiled plan's name are kept.
    QSet<QString> ownPlans;
    for (const QJsonValue &v : device.plans)
        if (!isCompiledPlan(v.toObject(), device.tasks, c.templates))
            ownPlans << v.toObject().value("name").toString();
    const QStringList templates = c.templates;
    options.prunablePlan = [templates, ownPlans](const QString &plan) {
        return isCompiledPlanOf(plan, templates) && !ownPlans.contains(plan);
    };
    return planRestore(calendarTarget(c, device, stage, start), device, options);
}

CalendarJob::CalendarJob(const FleetHost &h, const SchoolCalendar &cal, bool dryRun,
                         QObject *parent)
    : RestoreJob(h, QJsonObject(), RestoreOptions(), dryRun, parent), calendar(cal)
{
}

CalendarCompilation CalendarJob::compile() const
{
    return compileCalendar(calendar, snapshot.plans, snapshot.tasks);
}

CalendarStart CalendarJob::startOf() const
{
    const QDateTime clock = deviceClock(snapshot.config);
    CalendarStart start;
    start.today = clock.isValid() ? clock.date() : QDate::currentDate();
    start.heldBefore = heldBefore;
    return start;
}

RestorePlan CalendarJob::planRound()
{
    const CalendarCompilation c = compile();
    if (!c.problem.isEmpty())
        return RestorePlan();
    if (!readBefore) { // the first reading: what the device held before
        readBefore = true;
        // Only plans that ring something: an empty one was left by an apply that stopped
        // after making it (the device makes plans enabled), and is kept disabled until the
        // switch, as it gets its tasks.
        for (const QJsonValue &p : snapshot.plans)
            if (isCompiledPlan(p.toObject(), snapshot.tasks, c.templates) &&
                !tasksOfPlan(snapshot.tasks, p.toObject()).isEmpty())
                heldBefore.insert(p.toObject().value("name").toString());
    }
    RestorePlan plan =
        planCalendar(c, snapshot, isDryRun() ? CalendarStage::Whole : stage, startOf());
    // Only the first plan of a template's name is the template: the others ring on as they
    // are, beside the compiled plans.
    for (const QString &name : c.templates) {
        int named = 0;
        for (const QJsonValue &p : snapshot.plans)
            named += numberOf(p.toObject().value("id")) >= 2 &&
                     p.toObject().value("name").toString() == name;
        if (named > 1)
            plan.notes << QStringLiteral("the device has %1 plans named %2: the first is the "
                                         "template, the others are left as they are")
                              .arg(named)
                              .arg(name);
    }
    const int tasks = compiledLists(c, snapshot.plans, snapshot.tasks).tasks.size();
    if (tasks > calendarTaskWarning)
        plan.notes << QStringLiteral("the device would hold %1 tasks, more than %2")
                          .arg(tasks)
                          .arg(calendarTaskWarning);
    return plan;
}

bool CalendarJob::firstReading(const RestorePlan &)
{
    const CalendarCompilation c = compile();
    if (!c.problem.isEmpty()) {
        fail(c.problem.text() + QStringLiteral(": nothing sent"));
        return false;
    }
    const CompiledLists lists = compiledLists(c, snapshot.plans, snapshot.tasks);
    figures.insert("holds", QJsonObject{{"plans", lists.plans.size()},
                                        {"tasks", lists.tasks.size()},
                                        {"compiledPlans", c.plans.size()}});
    figures.insert("conflicts",
                   QJsonArray::fromStringList(calendarConflicts(
                       calendar, c, snapshot.plans, snapshot.tasks, weekOptions(snapshot.config))));
    return true;
}

bool CalendarJob::nextStage()
{
    if (stage == CalendarStage::Stage)
        stage = CalendarStage::Switch;
    else if (stage == CalendarStage::Switch)
        stage = CalendarStage::Remove;
    else
        return false;
    return true;
}

QList<RestoreStep> CalendarJob::laterSteps() const
{
    if (stage == CalendarStage::Remove || isDryRun())
        return {};
    const CalendarCompilation c = compile();
    if (!c.problem.isEmpty())
        return {};
    QList<RestoreStep> out;
    for (const RestoreStep &s : planCalendar(c, snapshot, CalendarStage::Whole, startOf()).steps) {
        const bool switching = s.kind == RestoreStep::PlanStatus || s.kind == RestoreStep::SetAlarm;
        if (s.isDeletion() || (switching && stage == CalendarStage::Stage))
            out << s;
    }
    return out;
}
