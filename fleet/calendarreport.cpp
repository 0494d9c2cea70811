/*
 * Puts the JSON result of a calendar run into words for two readers: English lines for the command
 * line and Chinese ones for the window. The functions share no state. Each takes what it needs
 * from the result through RestoreReport (steps, notes, refusals, error) and CalendarFigures (what
 * the device would hold, conflicts).
 */
#include "fleet/calendarreport.h"

#include "fleet/calendarapply.h"
#include "fleet/restorereport.h"

#include <QJsonArray>

CalendarFigures CalendarFigures::read(const QJsonObject &result)
{
    CalendarFigures f;
    const QJsonObject holds = result.value("holds").toObject();
    // CalendarJob adds "holds" only once the calendar compiles against the device's plans. Without
    // this test a missing object would read as 0 plans and 0 tasks; so plans and tasks stay -1,
    // which calendarSummary() takes as unknown.
    if (!holds.isEmpty()) {
        f.plans = holds.value("plans").toInt();
        f.tasks = holds.value("tasks").toInt();
        f.compiledPlans = holds.value("compiledPlans").toInt();
    }
    for (const QJsonValue &v : result.value("conflicts").toArray())
        f.conflicts << v.toString();
    return f;
}

QString calendarSummary(const QJsonObject &result)
{
    const RestoreReport r = RestoreReport::read(result);
    const CalendarFigures f = CalendarFigures::read(result);
    QString text;
    if (r.dryRun)
        text = r.wouldDo.isEmpty()
                   ? QStringLiteral("dry run: nothing would change")
                   : QStringLiteral("dry run: %1 change(s) would be made").arg(r.wouldDo.size());
    else
        text = r.done.isEmpty() ? QStringLiteral("applied: nothing needed changing")
                                : QStringLiteral("applied: %1 step(s) done").arg(r.done.size());
    // The figures follow both a dry run and an apply, but are left out when the result carried
    // none.
    if (f.plans >= 0)
        text += QStringLiteral("; holds %1 plans (%2 of the calendar), %3 tasks")
                    .arg(f.plans)
                    .arg(f.compiledPlans)
                    .arg(f.tasks);
    return text;
}

QStringList calendarDetailLines(const QJsonObject &result)
{
    QStringList lines;
    for (const QString &c : CalendarFigures::read(result).conflicts)
        lines << QStringLiteral("    conflict: ") + c;
    return lines;
}

QString calendarQuestionText(const QList<QJsonObject> &dryRuns)
{
    QStringList lines;
    for (const QJsonObject &r : dryRuns) {
        const RestoreReport report = RestoreReport::read(r);
        const CalendarFigures f = CalendarFigures::read(r);
        lines << r.value("host").toString();
        // A device that failed shows its host and error alone: its figures may still be -1, which
        // the next line would print as a count.
        if (!report.ok) {
            lines << QStringLiteral("  无法应用：") + report.error;
            continue;
        }
        lines << QStringLiteral("  将进行 %1 项修改，应用后共有 %2 个方案、%3 个任务")
                     .arg(report.wouldDo.size())
                     .arg(f.plans)
                     .arg(f.tasks);
        // The limit itself passes: 500 tasks give no warning, 501 do. Unknown figures (-1) give
        // none either.
        if (f.tasks > calendarTaskWarning)
            lines << QStringLiteral("  注意：任务超过 %1 个").arg(calendarTaskWarning);
        for (const QString &s : report.wouldDo)
            lines << "    " + s;
        for (const QString &c : f.conflicts)
            lines << QStringLiteral("  冲突：") + c;
        for (const QString &n : report.notes)
            lines << QStringLiteral("  注意：") + n;
    }
    lines << QStringLiteral("确定应用校历吗？");
    return lines.join('\n');
}

QString calendarOutcomeText(const QList<QJsonObject> &results)
{
    QStringList lines;
    for (const QJsonObject &r : results) {
        const RestoreReport report = RestoreReport::read(r);
        lines << r.value("host").toString() + ": " +
                     (report.ok ? QStringLiteral("校历已应用（%1 项）").arg(report.done.size())
                                : QStringLiteral("应用失败：") + report.error);
        // These two lists stand outside the choice above, so a failed device also shows which
        // steps were left and what it refused.
        for (const QString &s : report.notDone)
            lines << QStringLiteral("  未完成：") + s;
        for (const RestoreReport::Refusal &v : report.refused)
            lines << QStringLiteral("  设备拒绝：%1（%2）").arg(v.step, v.error);
    }
    return lines.join('\n');
}
