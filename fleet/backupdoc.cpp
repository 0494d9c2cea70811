/*
 * Turns a device's replies into a backup document, checks a document read back, and strips one
 * down for comparison; it also derives the status figures. buildBackup() brings loosely typed
 * replies into fixed JSON types, and backupProblem() with its helpers demands those same types, so
 * a member changed on one side must be changed on the other. The functions work on their arguments
 * alone and keep no state between calls.
 */
#include "fleet/backupdoc.h"

#include "fleet/backupfields.h"

#include <QSet>

using BackupFields::configKey;
using BackupFields::intOf;
using BackupFields::knownTaskMembers;
using BackupFields::textOf;

namespace
{

// Empty pieces are dropped: "a|b|" gives two names, and an empty text gives an empty list rather
// than one empty name.
QStringList filePieces(const QString &files)
{
    return files.split('|', Qt::SkipEmptyParts);
}

// What a task list says of one device rather than of the task: left out of a backup.
const QStringList deviceTaskMembers = {"id", "plantid", "iswaring", "isplaying"};

// A task as the backup keeps it: the members a restore sets in their own form, and members
// this program does not know (another firmware's) as they came.
QJsonObject backupTask(const QJsonObject &t)
{
    // Numbers go through intOf(), so a device that sends "1" and one that sends 1 give the same
    // backup.
    QJsonObject out{{"name", t.value("name").toString()},
                    {"playmode", intOf(t.value("playmode"))},
                    {"starttime", t.value("starttime").toString()},
                    {"endtime", t.value("endtime").toString()},
                    {"task_status", intOf(t.value("task_status"))},
                    {"mask", t.value("mask").toString()},
                    {"fenqu", t.value("fenqu").toString()},
                    {"files", QJsonArray::fromStringList(filePieces(t.value("files").toString()))}};
    // Known members are passed over because insert() replaces: the raw "files" text, for one,
    // would overwrite the list built above and the backup would then fail its own check.
    for (auto it = t.begin(); it != t.end(); ++it)
        if (!knownTaskMembers.contains(it.key()) && !deviceTaskMembers.contains(it.key()))
            out.insert(it.key(), it.value());
    return out;
}

} // namespace

QDateTime deviceClock(const QJsonObject &config)
{
    const QString text = config.value("time").toString();
    // chopped() must not be asked for more characters than the text has. A full reading has 23
    // characters, and dropping the suffix leaves the 19 that the format matches.
    if (text.size() <= 4)
        return QDateTime();
    // The suffix is dropped, not applied: without a zone Qt takes the result as local time of this
    // computer.
    return QDateTime::fromString(text.chopped(4), "yyyy-MM-dd HH:mm:ss");
}

QJsonObject statusFigures(const DeviceSnapshot &s, const QDateTime &now)
{
    // The counts are those of the lists as sent: a plan id listed twice counts twice here, while
    // buildBackup() keeps only the first.
    QJsonObject o{{"vs_code", textOf(s.config.value("vs_code"))},
                  {"sn", s.config.value("sn").toString()},
                  {"time", s.config.value("time").toString()},
                  {"plans", s.plans.size()},
                  {"tasks", s.tasks.size()},
                  {"files", s.files.size()}};
    // Positive when the device is ahead: a clock at 08:00:30 with `now` at 08:00:00 gives 30.
    const QDateTime clock = deviceClock(s.config);
    if (clock.isValid())
        o.insert("clockOffsetSeconds", double(now.secsTo(clock)));
    return o;
}

// These are the names used inside the backup; configKey() tells where the configuration reply
// holds each. A key added here is saved by buildBackup() without further change there.
QStringList Backup::settingKeys()
{
    return {"fuwuip",   "fuwuport",  "localcdn",  "upstreamcdn", "isautoconnect",
            "isopenws", "isopentcp", "isgfdyuan", "isfenqu",     "vol"};
}

QJsonObject buildBackup(const DeviceSnapshot &s, const QString &host, const QDateTime &created)
{
    QJsonObject settings;
    for (const QString &key : Backup::settingKeys()) {
        // A setting the device did not report is left out instead of being stored as empty.
        // backupProblem() accepts this, as it asks only for the settings object and not for its
        // members.
        const QJsonValue v = s.config.value(configKey(key));
        if (v.isUndefined())
            continue;
        settings.insert(key,
                        key == QLatin1String("vol") ? QJsonValue(intOf(v)) : QJsonValue(textOf(v)));
    }
    QJsonArray plans;
    QSet<int> planIds;
    QMap<QString, int> planRanks;
    QJsonObject alarm;
    for (const QJsonValue &v : s.plans) {
        const QJsonObject p = v.toObject();
        const int id = intOf(p.value("id"));
        if (planIds.contains(id))
            continue; // a later plan with the same id is the same plan
        planIds.insert(id);
        // The rank is the count before this plan is added: plans named A, B, A get 0, 0 and 1. It
        // must come after the test for repeated ids, or a dropped plan would shift the ranks away
        // from the plans the backup holds.
        const int planRank = planRanks[p.value("name").toString()]++;
        QJsonArray tasks;
        QMap<QString, int> taskRanks;
        for (const QJsonValue &t : s.tasks) {
            const QJsonObject task = t.toObject();
            // Tasks are gathered under their plan because the backup keeps no ids. A task whose
            // plan is not in the plan list therefore does not get into the backup.
            if (intOf(task.value("plantid")) != id)
                continue;
            tasks.append(backupTask(task));
            // Counted for each task of the plan, marked or not: if the second of two tasks named
            // "Bell" is the alarm, its taskRank is 1.
            const int taskRank = taskRanks[task.value("name").toString()]++;
            // There is one alarm task at most: the first one marked, in the order of the plans and
            // then of the tasks, is kept.
            if (task.value("iswaring").toBool() && alarm.isEmpty())
                alarm = {{"plan", p.value("name").toString()},
                         {"planRank", planRank},
                         {"task", task.value("name").toString()},
                         {"taskRank", taskRank}};
        }
        // The id itself is not stored; of it only "default" survives, true for id 1 and false for
        // id 2.
        plans.append(QJsonObject{{"name", p.value("name").toString()},
                                 {"default", id < 2},
                                 {"status", intOf(p.value("status"))},
                                 {"startdate", p.value("startdate").toString()},
                                 {"enddate", p.value("enddate").toString()},
                                 {"tasks", tasks}});
    }
    QJsonArray files;
    for (const QJsonValue &v : s.files) {
        const QJsonObject f = v.toObject();
        files.append(QJsonObject{{"name", f.value("utf8name").toString()},
                                 {"deviceName", f.value("base64name").toString()}});
    }
    // The creation time is written in UTC, so it reads the same wherever the backup is opened.
    // Without an alarm task the member is an explicit null, which backupProblem() accepts as it
    // does a missing one.
    return {{"format", Backup::format},
            {"version", Backup::version},
            {"created", created.toUTC().toString(Qt::ISODate)},
            {"device", QJsonObject{{"host", host},
                                   {"sn", s.config.value("sn").toString()},
                                   {"vs_code", textOf(s.config.value("vs_code"))},
                                   {"time", s.config.value("time").toString()}}},
            {"settings", settings},
            {"zoneOutputs", s.config.value("fenqu6").toString()},
            {"plans", plans},
            {"alarmTask", alarm.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(alarm)},
            {"files", files}};
}

namespace
{

// Why `o` lacks member `key` of type `type`, named by `where`; empty when it has it.
QString memberProblem(const QJsonObject &o, const QString &where, const char *key,
                      QJsonValue::Type type)
{
    static const QMap<QJsonValue::Type, QString> typeNames = {{QJsonValue::String, "text"},
                                                              {QJsonValue::Double, "a number"},
                                                              {QJsonValue::Bool, "true or false"},
                                                              {QJsonValue::Array, "a list"},
                                                              {QJsonValue::Object, "an object"}};
    // Builds the full path for the message: "plans[0]" and "name" give "plans[0].name", while a
    // top-level member goes by its key alone.
    const QString name = where.isEmpty() ? QString::fromLatin1(key) : where + '.' + key;
    const QJsonValue v = o.value(QLatin1String(key));
    // Absent and wrongly typed are told apart. A member that is present but null is not undefined,
    // so it is reported as being of the wrong type.
    if (v.isUndefined())
        return QStringLiteral("the backup has no \"%1\"").arg(name);
    if (v.type() != type)
        return QStringLiteral("\"%1\" in the backup is not %2").arg(name, typeNames.value(type));
    return QString();
}

// The list below mirrors what backupTask() writes. Members from another firmware are not checked,
// so they do not make a backup unreadable.
QString taskProblem(const QJsonValue &v, const QString &where)
{
    if (!v.isObject())
        return QStringLiteral("\"%1\" in the backup is not an object").arg(where);
    const QJsonObject t = v.toObject();
    const std::pair<const char *, QJsonValue::Type> members[] = {
        {"name", QJsonValue::String},        {"playmode", QJsonValue::Double},
        {"starttime", QJsonValue::String},   {"endtime", QJsonValue::String},
        {"task_status", QJsonValue::Double}, {"mask", QJsonValue::String},
        {"fenqu", QJsonValue::String},       {"files", QJsonValue::Array}};
    for (const auto &m : members) {
        const QString why = memberProblem(t, where, m.first, m.second);
        if (!why.isEmpty())
            return why;
    }
    const QJsonArray files = t.value("files").toArray();
    // The type check above proves only that "files" is a list, so each item is tested too and
    // named by its place, such as "plans[0].tasks[2].files[1]".
    for (int i = 0; i < files.size(); ++i)
        if (!files[i].isString())
            return QStringLiteral("\"%1.files[%2]\" in the backup is not text").arg(where).arg(i);
    return QString();
}

// Reports the first problem in the plan itself, then the first in its tasks; empty when there is
// none.
QString planProblem(const QJsonValue &v, const QString &where)
{
    if (!v.isObject())
        return QStringLiteral("\"%1\" in the backup is not an object").arg(where);
    const QJsonObject p = v.toObject();
    const std::pair<const char *, QJsonValue::Type> members[] = {
        {"name", QJsonValue::String},    {"default", QJsonValue::Bool},
        {"status", QJsonValue::Double},  {"startdate", QJsonValue::String},
        {"enddate", QJsonValue::String}, {"tasks", QJsonValue::Array}};
    for (const auto &m : members) {
        const QString why = memberProblem(p, where, m.first, m.second);
        if (!why.isEmpty())
            return why;
    }
    // Plans are referred to by name, so one without a name could not be found again.
    if (p.value("name").toString().isEmpty())
        return QStringLiteral("\"%1.name\" in the backup is empty").arg(where);
    const QJsonArray tasks = p.value("tasks").toArray();
    for (int i = 0; i < tasks.size(); ++i) {
        const QString why = taskProblem(tasks[i], QStringLiteral("%1.tasks[%2]").arg(where).arg(i));
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

} // namespace

// Stops at the first problem. The format and version come first, since the member checks make
// sense only for a layout this program knows.
QString backupProblem(const QJsonObject &doc)
{
    if (doc.value("format").toString() != QLatin1String(Backup::format))
        return QStringLiteral("not a LumoraVexa device backup (no \"format\": \"%1\")")
            .arg(Backup::format);
    // toInt() gives 0 for a missing member, for text and for a fraction, so all of these count as
    // having no version.
    const int v = doc.value("version").toInt();
    if (v < 1)
        return QStringLiteral("the backup has no version");
    if (v > Backup::version)
        return QStringLiteral("the backup is of version %1; this program reads version %2")
            .arg(v)
            .arg(Backup::version);
    // Every member a restore acts on must be there: a backup cut short must not read as a
    // device holding nothing, which --prune would make of the target.
    const std::pair<const char *, QJsonValue::Type> members[] = {{"settings", QJsonValue::Object},
                                                                 {"plans", QJsonValue::Array},
                                                                 {"files", QJsonValue::Array}};
    for (const auto &m : members) {
        const QString why = memberProblem(doc, QString(), m.first, m.second);
        if (!why.isEmpty())
            return why;
    }
    // Optional, unlike the members above: a backup without it passes, but one that has it as null
    // or a number does not.
    if (doc.contains("zoneOutputs") && !doc.value("zoneOutputs").isString())
        return QStringLiteral("\"zoneOutputs\" in the backup is not text");
    const QJsonArray plans = doc.value("plans").toArray();
    for (int i = 0; i < plans.size(); ++i) {
        const QString why = planProblem(plans[i], QStringLiteral("plans[%1]").arg(i));
        if (!why.isEmpty())
            return why;
    }
    const QJsonArray files = doc.value("files").toArray();
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject f = files[i].toObject();
        const QString where = QStringLiteral("files[%1]").arg(i);
        // toObject() turns anything else into an empty object, so without this test a plain text
        // item would be reported as lacking "name".
        QString why = files[i].isObject()
                          ? memberProblem(f, where, "name", QJsonValue::String)
                          : QStringLiteral("\"%1\" in the backup is not an object").arg(where);
        if (why.isEmpty())
            why = memberProblem(f, where, "deviceName", QJsonValue::String);
        if (!why.isEmpty())
            return why;
    }
    const QJsonValue alarm = doc.value("alarmTask");
    // Null means that the device had no alarm task. Where there is one, only the two names are
    // required; the ranks may be absent.
    if (!alarm.isNull() && !alarm.isUndefined()) {
        if (!alarm.isObject())
            return QStringLiteral("\"alarmTask\" in the backup is neither an object nor null");
        for (const char *key : {"plan", "task"}) {
            const QString why =
                memberProblem(alarm.toObject(), "alarmTask", key, QJsonValue::String);
            if (!why.isEmpty())
                return why;
        }
    }
    return QString();
}

QJsonObject backupContent(const QJsonObject &doc)
{
    // Works on a copy, so the caller's document keeps both members. The lists stay as they are and
    // compare in order: the same plans in another order make the contents differ.
    QJsonObject o = doc;
    o.remove("device");
    o.remove("created");
    return o;
}
