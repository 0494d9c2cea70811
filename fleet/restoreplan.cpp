/*
 * Compares a backup with a snapshot of a target device and works out an ordered list of steps that
 * would bring the target to the backup, plus notes on what cannot be sent and the names of files
 * found nowhere. Nothing is sent from here. Planner goes through settings, files, plans with their
 * tasks, the alarm task and, on request, deletions; the plan pass fills the maps and lists that
 * the alarm and deletion passes read, so that order matters. A step on something that does not
 * exist yet has no id and is marked deferred. The remaining functions render steps as text, JSON
 * or an identity, check that the backup belongs to the device, and list local audio.
 */
#include "fleet/restoreplan.h"

#include "files/devicefilename.h"
#include "fleet/backupfields.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

using BackupFields::configKey;
using BackupFields::intOf;
using BackupFields::knownTaskMembers;
using BackupFields::textOf;

namespace
{

// Parses the dates of both the backup and the target. Text that does not fit gives an invalid
// QDate, which plan() refuses to send.
const char *deviceDate = "yyyy-MM-dd";
const char *sentDate = "yyyy-M-d"; // as the plan page sends dates

// A JSON value as it would be written in the backup.
QString jsonText(const QJsonValue &v)
{
    // A QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in an
    // array and the two brackets are cut off again: true becomes [true] and then true, and a
    // string keeps its quotes.
    const QByteArray doc = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

QString withoutBlanks(const QString &text)
{
    QString t = text.trimmed();
    // Removes blanks inside the text too, so "80 80" becomes "8080".
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

// The value the settings page would send for key, or a null string when the page sends
// nothing for that value (its own preconditions).
QString sendableSetting(const QString &key, const QString &value)
{
    // The limit is on length: nine characters are refused, ten pass. Refusals must return a null
    // string and not just an empty one, because settings() tests isNull().
    if (key == QLatin1String("fuwuip")) {
        const QString v = withoutBlanks(value);
        return v.size() > 9 ? v : QString();
    }
    if (key == QLatin1String("fuwuport")) {
        const QString v = withoutBlanks(value);
        // Here the limit is on the number, so "9" is refused and "10" passes. Text that is no
        // number converts to 0 and is refused as well.
        return v.toInt() > 9 ? v : QString();
    }
    if (key == QLatin1String("localcdn") || key == QLatin1String("upstreamcdn")) {
        const QString v = value.trimmed();
        return v.size() > 9 ? v : QString();
    }
    // Any other setting is a switch, and its value goes out unchanged or not at all.
    return value == QLatin1String("1") || value == QLatin1String("0") ? value : QString();
}

bool isZoneMask(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[01]{6}$"));
    return re.match(text).hasMatch();
}

// Matches items by name in order: the n-th of equal names in `wanted` takes the n-th of that
// name among `have` (indexes into have, -1 for none).
QList<int> matchByName(const QStringList &wanted, const QStringList &have)
{
    QList<int> out;
    QMap<QString, int> seen;
    for (const QString &name : wanted) {
        // A name not seen before starts at 0, so n is the number of equal names already handled.
        // With wanted A, B, A and have A, A, C the result is 0, -1, 1; an index of have is never
        // given out twice.
        const int n = seen[name]++;
        int found = -1;
        for (int i = 0, k = 0; i < have.size(); ++i) {
            // k advances only on an equal name, thanks to the short circuit. Swapping the two
            // conditions would count the other names as well.
            if (have[i] == name && k++ == n) {
                found = i;
                break;
            }
        }
        out << found;
    }
    return out;
}

// For each item of a list of named objects, how many of the same name come before it.
QList<int> ranksOf(const QJsonArray &items)
{
    // Names A, B, A give ranks 0, 0, 1. This counts in the same way as matchByName(), so a name
    // and its rank find the same item again later.
    QList<int> out;
    QMap<QString, int> seen;
    for (const QJsonValue &v : items)
        out << seen[v.toObject().value("name").toString()]++;
    return out;
}

// Good for one run: steps and matches pile up in members that are not cleared between calls. The
// backup, snapshot and options are held by reference and must outlive the object.
class Planner
{
public:
    Planner(const QJsonObject &b, const DeviceSnapshot &t, const RestoreOptions &o)
        : backup(b), target(t), options(o)
    {
        // Files are indexed in both directions because tasks refer to a file by its device name,
        // while the target may hold it under a different one. If two files share a display name,
        // the later one wins in targetByName.
        for (const QJsonValue &v : target.files) {
            const QJsonObject f = v.toObject();
            targetByDevice.insert(f.value("base64name").toString(), f.value("utf8name").toString());
            targetByName.insert(f.value("utf8name").toString(), f.value("base64name").toString());
        }
        for (const QJsonValue &v : backup.value("files").toArray()) {
            const QJsonObject f = v.toObject();
            backupFileNames.insert(f.value("deviceName").toString(), f.value("name").toString());
        }
    }

    RestorePlan run()
    {
        // Uploads are listed ahead of the tasks that play them, and deletions come last. alarm()
        // and prune() depend on what plansAndTasks() has recorded and would find nothing if they
        // ran before it.
        settings();
        files();
        plansAndTasks();
        alarm();
        if (options.prune)
            prune();
        return out;
    }

private:
    void add(RestoreStep s) { out.steps << s; }

    static RestoreStep step(RestoreStep::Kind kind)
    {
        RestoreStep s;
        s.kind = kind;
        return s;
    }

    void settings()
    {
        const QJsonObject wanted = backup.value("settings").toObject();
        // Settings this program cannot write are noted, but only where the target differs. A key
        // missing from the target counts as different.
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            if (Backup::settingKeys().contains(it.key()) ||
                it.value() == target.config.value(it.key()))
                continue;
            out.notes << QStringLiteral("setting %1 = %2 is not restored: this program cannot "
                                        "set it")
                             .arg(it.key(), jsonText(it.value()));
        }
        // Steps follow the order of settingKeys(), not that of the backup. The volume is left out
        // here since it has its own kind of step and range check below.
        for (const QString &key : Backup::settingKeys()) {
            if (!wanted.contains(key) || key == QLatin1String("vol"))
                continue;
            const QString value = textOf(wanted.value(key));
            // The target may keep a setting under another key, which configKey() supplies; the
            // step itself carries the backup's key.
            if (value == textOf(target.config.value(configKey(key))))
                continue;
            const QString sent = sendableSetting(key, value);
            if (sent.isNull()) {
                out.notes << QStringLiteral("setting %1 = \"%2\" is not sent: the settings "
                                            "page does not send that value")
                                 .arg(key, value);
                continue;
            }
            RestoreStep s = step(RestoreStep::SaveSetting);
            s.key = key;
            s.value = sent;
            add(s);
        }
        const QString zones = backup.value("zoneOutputs").toString();
        // An empty mask in the backup asks for nothing, and one the target already has needs no
        // step. The form is checked only after that, so an odd but equal mask gives no note.
        if (!zones.isEmpty() && zones != target.config.value("fenqu6").toString()) {
            if (isZoneMask(zones)) {
                RestoreStep s = step(RestoreStep::SaveZones);
                s.value = zones;
                add(s);
            } else {
                out.notes << QStringLiteral("zone outputs \"%1\" are not sent: not six 0/1 "
                                            "characters")
                                 .arg(zones);
            }
        }
        if (wanted.contains("vol")) {
            const int vol = intOf(wanted.value("vol"));
            // Equality is tested before the range: a backup volume of 0 gives a note if the target
            // is at 20, and nothing if the target is at 0 too.
            if (vol != intOf(target.config.value("vol"))) {
                if (vol >= 1 && vol <= 63) {
                    RestoreStep s = step(RestoreStep::SetVolume);
                    s.value = QString::number(vol);
                    add(s);
                } else {
                    out.notes << QStringLiteral("volume %1 is not sent: outside 1 to 63").arg(vol);
                }
            }
        }
    }

    QString displayOf(const QString &deviceName) const
    {
        // The backup's own file list has the first say; decoding the device name is the fallback
        // for a file missing from that list.
        return backupFileNames.contains(deviceName) ? backupFileNames.value(deviceName)
                                                    : decodeDeviceName(deviceName);
    }

    // The target's name for a file the backup names by its device name.
    QString onTarget(const QString &deviceName) const
    {
        // The same device name wins over the same display name. A file the target has under
        // neither keeps the backup's device name, as for one still to be uploaded.
        if (targetByDevice.contains(deviceName))
            return deviceName;
        return targetByName.value(displayOf(deviceName), deviceName);
    }

    void files()
    {
        // Goes by the files that tasks play, so a file in the backup that no task uses is not
        // uploaded. The set holds display names, which keeps a file shared by several tasks to one
        // upload step or one entry in missingFiles.
        QSet<QString> seen;
        for (const QJsonValue &p : backup.value("plans").toArray()) {
            for (const QJsonValue &t : p.toObject().value("tasks").toArray()) {
                for (const QJsonValue &f : t.toObject().value("files").toArray()) {
                    const QString device = f.toString();
                    const QString name = displayOf(device);
                    if (seen.contains(name))
                        continue;
                    seen.insert(name);
                    // Either name is enough to count the file as present, matching the two lookups
                    // in onTarget().
                    if (targetByDevice.contains(device) || targetByName.contains(name))
                        continue;
                    if (options.localFiles.contains(name)) {
                        RestoreStep s = step(RestoreStep::UploadFile);
                        s.value = name;
                        s.path = options.localFiles.value(name);
                        add(s);
                    } else {
                        out.missingFiles << name;
                    }
                }
            }
        }
    }

    QString filesField(const QJsonObject &task) const
    {
        // Names are translated to the target's before joining, in playing order, so two files a
        // and b give "a|b" in the form used both for comparing and for sending.
        QStringList names;
        for (const QJsonValue &f : task.value("files").toArray())
            names << onTarget(f.toString());
        return names.join('|');
    }

    static QString fieldText(const QJsonObject &task, const QString &field)
    {
        return textOf(task.value(field));
    }

    void plansAndTasks()
    {
        const QJsonArray plans = backup.value("plans").toArray();
        // The target's plans other than its default plan, and its default plan.
        QStringList names;
        QList<QJsonObject> others;
        for (const QJsonValue &v : target.plans) {
            const QJsonObject p = v.toObject();
            // The first plan with an id below 2 is taken as the default plan; a further one would
            // be treated like an ordinary plan.
            if (p.value("id").toInt() < 2 && targetDefault.isEmpty()) {
                targetDefault = p;
                continue;
            }
            others << p;
            names << p.value("name").toString();
        }
        // Default plans are left out because they are paired by role and not by name, so a
        // differing name does not matter.
        QStringList wanted;
        for (const QJsonValue &v : plans)
            if (!v.toObject().value("default").toBool())
                wanted << v.toObject().value("name").toString();
        const QList<int> match = matchByName(wanted, names);
        const QList<int> ranks = ranksOf(plans);
        // match has entries for the non-default plans alone, so it needs its own counter. With a
        // default plan followed by A and B, B is at pi 2 but at w 1.
        int w = 0;
        for (int pi = 0; pi < plans.size(); ++pi) {
            const QJsonObject bp = plans[pi].toObject();
            // Stays empty if the target has no counterpart, which plan() takes as an order to
            // create one.
            QJsonObject tp;
            if (bp.value("default").toBool()) {
                tp = targetDefault;
                // A default plan is not created. Skipping plan() also leaves it out of planRefs,
                // so alarm() gives no step for a task in it.
                if (tp.isEmpty()) {
                    out.notes << QStringLiteral("the device lists no default plan: the tasks of "
                                                "the backup's default plan are not restored");
                    continue;
                }
            } else {
                const int i = match[w++];
                if (i >= 0) {
                    tp = others[i];
                    matchedPlanIds.insert(tp.value("id").toInt());
                }
            }
            plan(bp, tp, PlanRef{pi, ranks[pi], QString()});
        }
        // The default plan's id is protected even if the backup has no default plan. What is left
        // over in unmatchedPlans is what prune() deletes.
        if (!targetDefault.isEmpty())
            matchedPlanIds.insert(targetDefault.value("id").toInt());
        for (const QJsonObject &p : qAsConst(others))
            if (!matchedPlanIds.contains(p.value("id").toInt()))
                unmatchedPlans << p;
    }

    // Where a step's plan or task lies in the backup: its position, and how many of the same
    // name come before it there.
    struct PlanRef {
        int index;
        int rank;
        QString name; // as the target knows it
    };

    static void place(RestoreStep &s, const PlanRef &p)
    {
        s.plan = p.name;
        s.planIndex = p.index;
        s.planRank = p.rank;
    }

    void plan(const QJsonObject &bp, const QJsonObject &tp, PlanRef ref)
    {
        const QString name = bp.value("name").toString();
        const bool exists = !tp.isEmpty();
        const int id = tp.value("id").toInt();
        const bool isDefault = bp.value("default").toBool();
        // An existing default plan goes by the target's name from here on, since later steps must
        // refer to it as the device knows it.
        ref.name = isDefault && exists ? tp.value("name").toString() : name;
        if (!exists) {
            RestoreStep s = step(RestoreStep::AddPlan);
            place(s, ref);
            add(s);
        }
        // Compared as on or off, so any two non-zero values are equal. A new plan always gets this
        // step, as AddPlan carries no status.
        const bool enabled = intOf(bp.value("status")) != 0;
        if (!exists || enabled != (intOf(tp.value("status")) != 0)) {
            RestoreStep s = step(RestoreStep::PlanStatus);
            place(s, ref);
            s.id = id;
            s.value = enabled ? "1" : "0";
            // A plan still to be created has no id, so id is 0 here and the step has to wait until
            // the device has been read again.
            s.deferred = !exists;
            add(s);
        }
        const QDate start = QDate::fromString(bp.value("startdate").toString(), deviceDate);
        const QDate end = QDate::fromString(bp.value("enddate").toString(), deviceDate);
        // Two dates that both fail to parse compare equal, so an existing plan with unreadable
        // dates on both sides gives neither step nor note.
        const bool datesDiffer =
            !exists || start != QDate::fromString(tp.value("startdate").toString(), deviceDate) ||
            end != QDate::fromString(tp.value("enddate").toString(), deviceDate);
        if (datesDiffer) {
            // Equal dates are refused too. A new plan with such dates is still created, with a
            // note in place of the dates step.
            if (start.isValid() && end.isValid() && start < end) {
                RestoreStep s = step(RestoreStep::PlanDates);
                place(s, ref);
                s.id = id;
                s.value = start.toString(sentDate);
                s.value2 = end.toString(sentDate);
                s.deferred = !exists;
                add(s);
            } else {
                out.notes << QStringLiteral("plan %1: dates %2 to %3 are not sent: the start "
                                            "must come before the end")
                                 .arg(name, bp.value("startdate").toString(),
                                      bp.value("enddate").toString());
            }
        }
        // -1 tells tasks() that the plan is not on the target yet; 0 would not do, as it can be
        // the id of a default plan.
        tasks(bp, ref, exists ? id : -1);
    }

    void tasks(const QJsonObject &bp, const PlanRef &ref, int planId)
    {
        QList<QJsonObject> have;
        QStringList haveNames;
        for (const QJsonValue &v : target.tasks) {
            const QJsonObject t = v.toObject();
            // The snapshot lists the tasks of all plans together, so they are picked out by plan
            // id. For a new plan nothing is picked and every task is created.
            if (planId >= 0 && intOf(t.value("plantid")) == planId) {
                have << t;
                haveNames << t.value("name").toString();
            }
        }
        const QJsonArray tasks = bp.value("tasks").toArray();
        QStringList wanted;
        for (const QJsonValue &v : tasks)
            wanted << v.toObject().value("name").toString();
        // Matching stays inside the plan: a task of the same name in another plan is not moved,
        // and a new one is created here.
        const QList<int> match = matchByName(wanted, haveNames);
        const QList<int> ranks = ranksOf(tasks);
        QSet<int> used;
        for (int i = 0; i < tasks.size(); ++i) {
            const QJsonObject bt = tasks[i].toObject();
            const QString name = bt.value("name").toString();
            auto taskStep = [&](RestoreStep::Kind kind) {
                RestoreStep s = step(kind);
                place(s, ref);
                s.task = name;
                s.taskIndex = i;
                s.taskRank = ranks[i];
                return s;
            };
            // Empty for a task still to be created, so every member of it that cannot be set is
            // noted.
            const QJsonObject current = match[i] < 0 ? QJsonObject() : have[match[i]];
            for (auto it = bt.begin(); it != bt.end(); ++it) {
                if (knownTaskMembers.contains(it.key()) || it.value() == current.value(it.key()))
                    continue;
                out.notes << QStringLiteral("task %1/%2: %3 = %4 is not restored: this program "
                                            "cannot set it")
                                 .arg(ref.name, name, it.key(), jsonText(it.value()));
            }
            if (match[i] < 0) {
                RestoreStep s = taskStep(RestoreStep::AddTask);
                // In an AddTask step id is the plan that receives the task, or 0 while that plan
                // does not exist; in the EditTask steps for existing tasks it is the task's own
                // id.
                s.id = qMax(planId, 0);
                s.deferred = planId < 0;
                s.args = QJsonObject{{"playmode", QString::number(intOf(bt.value("playmode")))},
                                     {"starttime", bt.value("starttime").toString()},
                                     {"endtime", bt.value("endtime").toString()},
                                     {"files", filesField(bt)},
                                     {"name", name},
                                     {"mask", bt.value("mask").toString()},
                                     {"fenqu", bt.value("fenqu").toString()}};
                add(s);
                // add_task carries no status; a task to keep disabled is switched off after.
                if (intOf(bt.value("task_status")) == 0) {
                    RestoreStep e = taskStep(RestoreStep::EditTask);
                    e.key = "task_status";
                    e.value = "0";
                    // Deferred even when the plan exists, because the new task gets an id only on
                    // the device and has to be found by name and rank after the next read.
                    e.deferred = true;
                    add(e);
                }
                continue;
            }
            const QJsonObject tt = have[match[i]];
            used.insert(match[i]);
            // One step per differing field, so a task that differs in mask and endtime gets two.
            // The file list is compared in its joined form, and the two numeric fields as numbers,
            // so that a different way of writing the same number is no change.
            for (const QString &field : knownTaskMembers) {
                const QString want =
                    field == QLatin1String("files") ? filesField(bt)
                    : field == QLatin1String("playmode") || field == QLatin1String("task_status")
                        ? QString::number(intOf(bt.value(field)))
                        : fieldText(bt, field);
                const QString now =
                    field == QLatin1String("playmode") || field == QLatin1String("task_status")
                        ? QString::number(intOf(tt.value(field)))
                        : fieldText(tt, field);
                if (want == now)
                    continue;
                RestoreStep e = taskStep(RestoreStep::EditTask);
                e.id = intOf(tt.value("id"));
                e.key = field;
                e.value = want;
                add(e);
            }
        }
        // Tasks that no backup task claimed are remembered with their plan; they lead to steps
        // only if prune() runs.
        for (int i = 0; i < have.size(); ++i)
            if (!used.contains(i))
                unmatchedTasks << qMakePair(ref, have[i]);
        // Recorded for new plans too, so that alarm() can name them. planTasks is filled for
        // existing plans only, and its absence makes the alarm step a deferred one.
        planRefs.insert(ref.index, ref);
        if (planId >= 0)
            planTasks.insert(ref.index, have);
    }

    void alarm()
    {
        // 0 stands for no alarm task on the target.
        int current = 0;
        for (const QJsonValue &v : target.tasks) {
            const QJsonObject t = v.toObject();
            if (t.value("iswaring").toBool())
                current = intOf(t.value("id"));
        }
        const QJsonObject wanted = backup.value("alarmTask").toObject();
        RestoreStep s = step(RestoreStep::SetAlarm);
        // A backup without an alarm task clears the target's. The step has an empty task name, by
        // which text() tells clearing from setting.
        if (wanted.isEmpty()) {
            if (current == 0)
                return;
            s.value = "0";
            add(s);
            return;
        }
        // The plan of that name and rank in the backup; on the target, the task of that name
        // and rank among the tasks matched to that plan.
        const QJsonArray plans = backup.value("plans").toArray();
        const QList<int> ranks = ranksOf(plans);
        const QString planName = wanted.value("plan").toString();
        const int planRank = wanted.value("planRank").toInt();
        int pi = -1;
        for (int i = 0; i < plans.size() && pi < 0; ++i)
            if (plans[i].toObject().value("name").toString() == planName && ranks[i] == planRank)
                pi = i;
        // pi is still -1 if the plan was not found, and no entry has that index.
        if (!planRefs.contains(pi))
            return; // no such plan, or none to put it in: noted with the plan
        place(s, planRefs.value(pi));
        s.task = wanted.value("task").toString();
        s.taskRank = wanted.value("taskRank").toInt();
        int id = -1;
        int seen = 0;
        for (const QJsonObject &t : planTasks.value(pi)) {
            // seen counts tasks of this name alone. For rank 1 the first such task compares 0 with
            // 1 and is passed over, and the second one matches.
            if (t.value("name").toString() == s.task && seen++ == s.taskRank) {
                id = intOf(t.value("id"));
                break;
            }
        }
        // No step if the right task is the alarm already. The test for a positive id keeps 0 equal
        // to 0 from passing as a match.
        if (id == current && id > 0)
            return;
        // A task not on the target yet gives id 0 and value "0", the same value as clearing; the
        // task name and the deferred mark tell the two apart.
        s.id = qMax(id, 0);
        s.value = QString::number(s.id);
        s.deferred = id < 0;
        add(s);
    }

    void prune()
    {
        // These are tasks in plans the backup also has. Tasks of a plan that is deleted as a whole
        // get no steps of their own.
        for (const auto &pt : qAsConst(unmatchedTasks)) {
            RestoreStep s = step(RestoreStep::DeleteTask);
            place(s, pt.first);
            s.task = pt.second.value("name").toString();
            s.id = intOf(pt.second.value("id"));
            add(s);
        }
        for (const QJsonObject &p : qAsConst(unmatchedPlans)) {
            RestoreStep s = step(RestoreStep::DeletePlan);
            s.plan = p.value("name").toString();
            s.id = p.value("id").toInt();
            add(s);
        }
        // Files are kept by display name and by the backup's whole file list, so one that no task
        // plays stays as well.
        QSet<QString> keep;
        for (const QJsonValue &v : backup.value("files").toArray())
            keep << v.toObject().value("name").toString();
        for (const QJsonValue &v : target.files) {
            const QJsonObject f = v.toObject();
            if (keep.contains(f.value("utf8name").toString()))
                continue;
            RestoreStep s = step(RestoreStep::DeleteFile);
            // value holds the device's own name for the file, while key holds the readable name
            // that text() and toJson() show.
            s.value = f.value("base64name").toString();
            s.key = f.value("utf8name").toString();
            add(s);
        }
    }

    const QJsonObject &backup;
    const DeviceSnapshot &target;
    const RestoreOptions &options;
    RestorePlan out;
    QMap<QString, QString> targetByDevice; // device name -> display name
    QMap<QString, QString> targetByName;   // display name -> device name
    // Device name to display name, as the backup lists its files.
    QMap<QString, QString> backupFileNames;
    QJsonObject targetDefault;
    QSet<int> matchedPlanIds;
    QList<QJsonObject> unmatchedPlans;
    QList<QPair<PlanRef, QJsonObject>> unmatchedTasks;
    QMap<int, PlanRef> planRefs;             // backup plan index -> the plan as restored
    QMap<int, QList<QJsonObject>> planTasks; // backup plan index -> its tasks on the target
};

} // namespace

namespace
{

QString ranked(const QString &name, int rank)
{
    // Ranks count from 0 but are shown from 2 up: rank 0 gives "Morning" and rank 1 gives "Morning
    // #2".
    return rank > 0 ? QStringLiteral("%1 #%2").arg(name).arg(rank + 1) : name;
}

} // namespace

QString RestoreStep::text() const
{
    const QString where = ranked(plan, planRank) + '/' + ranked(task, taskRank);
    switch (kind) {
    case SaveSetting:
        return QStringLiteral("save setting %1 = %2").arg(key, value);
    case SaveZones:
        return QStringLiteral("save zone outputs %1").arg(value);
    case SetVolume:
        return QStringLiteral("set volume %1").arg(value);
    case UploadFile:
        return QStringLiteral("upload file %1 from %2").arg(value, path);
    case AddPlan:
        return QStringLiteral("create plan %1").arg(ranked(plan, planRank));
    case PlanStatus:
        return QStringLiteral("%1 plan %2")
            .arg(value == "1" ? "enable" : "disable", ranked(plan, planRank));
    case PlanDates:
        return QStringLiteral("set plan %1 dates %2 to %3")
            .arg(ranked(plan, planRank), value, value2);
    case AddTask:
        return QStringLiteral("create task %1").arg(where);
    case EditTask:
        return QStringLiteral("set task %1 %2 = %3").arg(where, key, value);
    case SetAlarm:
        return task.isEmpty() ? QStringLiteral("clear the alarm task")
                              : QStringLiteral("make task %1 the alarm task").arg(where);
    case DeleteTask:
        return QStringLiteral("delete task %1").arg(where);
    case DeletePlan:
        // Shown without a rank, since prune() sets none for a plan that has no place in the
        // backup.
        return QStringLiteral("delete plan %1").arg(plan);
    case DeleteFile:
        return QStringLiteral("delete file %1").arg(key);
    }
    return QString();
}

QJsonObject RestoreStep::toJson() const
{
    // Indexed by kind, so the entries must stay in the order of the enumerators, and a new kind
    // needs its entry at the same position.
    static const char *actions[] = {"save-setting", "save-zones",  "set-volume",  "upload-file",
                                    "create-plan",  "plan-status", "plan-dates",  "create-task",
                                    "edit-task",    "set-alarm",   "delete-task", "delete-plan",
                                    "delete-file"};
    QJsonObject o{{"action", actions[kind]}, {"text", text()}};
    // Empty texts and zero ranks are left out. Ranks are written counting from 0, so a plan shown
    // as "#2" in the text has planRank 1.
    if (!plan.isEmpty())
        o.insert("plan", plan);
    if (planRank > 0)
        o.insert("planRank", planRank);
    if (!task.isEmpty())
        o.insert("task", task);
    if (taskRank > 0)
        o.insert("taskRank", taskRank);
    // The member is named after what key holds for this kind of step.
    if (!key.isEmpty())
        o.insert(kind == DeleteFile ? "file" : kind == EditTask ? "field" : "key", key);
    if (!value.isEmpty())
        o.insert("value", value);
    if (!value2.isEmpty())
        o.insert("end", value2);
    if (kind == UploadFile)
        o.insert("path", path);
    if (deferred)
        o.insert("afterReread", true);
    return o;
}

// deferred and args take no part, so two steps that differ in those alone have the same identity.
QString RestoreStep::identity() const
{
    // Positions in the backup, not names: equal names and names with "/" stay apart.
    const QJsonArray fields{int(kind), planIndex, taskIndex, id, key, value, value2, path};
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

RestorePlan planRestore(const QJsonObject &backup, const DeviceSnapshot &target,
                        const RestoreOptions &options)
{
    // The planner lives for this one expression, so its references to the three arguments stay
    // valid throughout.
    return Planner(backup, target, options).run();
}

QString wrongDevice(const QJsonObject &backup, const DeviceSnapshot &target)
{
    // Gives a null string when the restore may go ahead, and otherwise the reason against it. An
    // empty serial in the backup never counts as a match, even if the target's is empty too.
    const QString wanted = backup.value("device").toObject().value("sn").toString();
    const QString found = target.config.value("sn").toString();
    if (!wanted.isEmpty() && wanted == found)
        return QString();
    int plans = 0;
    // Plans with an id below 2 are not counted, in line with how the default plan is recognised. A
    // device with just that plan, no tasks and no files has nothing of its own to lose and is
    // accepted whatever its serial.
    for (const QJsonValue &p : target.plans)
        if (intOf(p.toObject().value("id")) >= 2)
            ++plans;
    if (plans == 0 && target.tasks.isEmpty() && target.files.isEmpty())
        return QString();
    return QStringLiteral("the device's serial \"%1\" is not the backup's \"%2\" and it holds "
                          "%3 plan(s), %4 task(s) and %5 file(s) of its own")
        .arg(found, wanted)
        .arg(plans)
        .arg(target.tasks.size())
        .arg(target.files.size());
}

QMap<QString, QString> localAudioFiles(const QString &dir)
{
    QMap<QString, QString> out;
    // Looks in the directory itself and not below it.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &f : entries)
        if (isUploadableMp3(f.fileName()))
            out.insert(f.fileName().chopped(4), f.absoluteFilePath());
    return out;
}
