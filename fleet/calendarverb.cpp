/*
 * Carries out the two calendar commands. Both load the calendar file first, and a file that is
 * refused ends the command with status 2 before any job exists. The check then only prints, while
 * apply gives each host a CalendarJob and returns what CommandRun::exec() returns.
 */
#include "fleet/calendarverb.h"

#include "fleet/calendarapply.h"
#include "fleet/commandrun.h"

#include <QFile>
#include <QTextStream>

namespace
{

int refused(const QString &why)
{
    QTextStream(stderr) << "lumoractl: " << why << '\n';
    return 2;
}

} // namespace

QString loadCalendarFile(const QString &path, SchoolCalendar *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    const CalendarProblem p = readCalendar(QString::fromUtf8(f.readAll()), out);
    return p.isEmpty() ? QString() : path + ": " + p.text();
}

int calendarCheck(const QString &path)
{
    SchoolCalendar cal;
    const QString problem = loadCalendarFile(path, &cal);
    if (!problem.isEmpty())
        return refused(problem);
    QTextStream out(stdout);
    // Dereferenced without a test: this relies on readCalendar() accepting no calendar that lacks
    // a term.
    const CalendarEntry &term = *cal.term();
    out << QStringLiteral("学期 %1 to %2, plan %3\n")
               .arg(term.first.toString("yyyy-MM-dd"), term.last.toString("yyyy-MM-dd"), term.plan);
    const QStringList lines = calendarCheckLines(cal);
    for (const QString &line : lines)
        out << line << '\n';
    if (lines.isEmpty())
        out << QStringLiteral("every day of the term rings as in an ordinary week\n");
    return 0;
}

int calendarApply(CommandRun &run)
{
    SchoolCalendar cal;
    const QString problem = loadCalendarFile(run.options().calendarFile, &cal);
    if (!problem.isEmpty())
        return refused(problem);
    const bool dryRun = run.options().dryRun;
    // cal is captured by reference, so it must outlive the run; exec() below returns before cal
    // goes. Each job keeps its own copy.
    run.addJobs([&cal, dryRun](const FleetHost &h) { return new CalendarJob(h, cal, dryRun); });
    return run.exec();
}
