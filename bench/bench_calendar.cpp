// The school calendar: compiling a year with 40 entries for a term plan of 60 tasks (and a
// special plan of 10), then lumoractl calendar apply of it onto 50 simulated devices of one
// simulator process (127.0.3.1 to 127.0.3.50) against onto one, each device fresh. Every
// device takes some 2,900 requests (a plan per range, a copy of every task), so the fleet is
// bound by this machine's processor rather than by waiting. Goals: compiling within 50 ms;
// the 50 devices in less time than one after another would take. Exits 1 when one is missed.
#include "calendar/calendarconflicts.h"
#include "fleetsim.h"
#include "support/planrecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace
{

constexpr int fleetSize = 50;
const char *fleetAddresses = "127.0.3.1-127.0.3.50";
constexpr int runs = 3;

// The default plan, the term plan 作息 with 60 tasks through the day, the exam plan with 10.
QJsonObject device()
{
    const QString bell = "YmVsbA==.mp3";
    QJsonArray tasks;
    auto add = [&](int plan, int n, int firstHour) {
        for (int i = 0; i < n; ++i) {
            const int minute = firstHour * 60 + i * 12;
            const QString start = QString::asprintf("%02d:%02d:00", minute / 60 % 24, minute % 60);
            const QString end = QString::asprintf("%02d:%02d:30", minute / 60 % 24, minute % 60);
            tasks.append(QJsonObject{{"id", tasks.size() + 1},
                                     {"plantid", plan},
                                     {"name", QStringLiteral("铃%1").arg(i + 1)},
                                     {"playmode", 1},
                                     {"starttime", start},
                                     {"endtime", end},
                                     {"task_status", 1},
                                     {"mask", i % 7 == 0 ? "0111111" : "0000011"},
                                     {"fenqu", "111111"},
                                     {"files", bell},
                                     {"iswaring", false},
                                     {"isplaying", false}});
        }
    };
    add(2, 60, 7);
    add(3, 10, 8);
    return {{"plans", QJsonArray{plan(1, "默认方案"), plan(2, "作息"), plan(3, "考试")}},
            {"tasks", tasks},
            {"files", QJsonArray{QJsonObject{{"utf8name", "bell"}, {"base64name", bell}}}}};
}

// A school year: 20 holidays, 12 make-up days and 8 runs of exam days.
QString yearCalendar()
{
    QStringList lines{"学期 2026-09-01 2027-08-31 作息"};
    const QDate first(2026, 9, 7);
    for (int i = 0; i < 20; ++i) {
        const QDate d = first.addDays(i * 17);
        lines << QStringLiteral("放假 %1 %2")
                     .arg(d.toString("yyyy-MM-dd"), d.addDays(i % 3).toString("yyyy-MM-dd"));
    }
    for (int i = 0; i < 8; ++i) {
        const QDate d = first.addDays(i * 41 + 10);
        lines << QStringLiteral("特殊 %1 %2 考试")
                     .arg(d.toString("yyyy-MM-dd"), d.addDays(1).toString("yyyy-MM-dd"));
    }
    // Make-up Saturdays, each moved on a week while it falls on a holiday or exam day.
    for (int i = 0; i < 12; ++i) {
        QDate d = first.addDays(i * 29 + 5);
        d = d.addDays(6 - d.dayOfWeek());
        SchoolCalendar cal;
        QString line;
        do {
            line = QStringLiteral("补班 %1 周%2")
                       .arg(d.toString("yyyy-MM-dd"))
                       .arg(QStringLiteral("一二三四五").at(i % 5));
            d = d.addDays(7);
        } while (!readCalendar((lines + QStringList{line}).join('\n'), &cal).isEmpty());
        lines << line;
    }
    return lines.join('\n') + '\n';
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool compiling(const SchoolCalendar &cal, const QJsonObject &state, QTextStream &out)
{
    const QJsonArray plans = state.value("plans").toArray();
    const QJsonArray tasks = state.value("tasks").toArray();
    std::vector<double> compile, conflicts;
    CalendarCompilation c;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        c = compileCalendar(cal, plans, tasks);
        compiledLists(c, plans, tasks);
        compile.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        calendarConflicts(cal, c, plans, tasks);
        conflicts.push_back(t.nsecsElapsed() / 1e6);
    }
    const double ms = medianOf(compile);
    out << QString::asprintf("  %d plans, %d tasks compiled: %.2f ms (goal: 50 ms at most); the "
                             "conflicts over the year: %.1f ms\n",
                             int(c.plans.size()), c.taskCount(), ms, medianOf(conflicts));
    return c.problem.isEmpty() && ms <= 50;
}

double applyOnce(const QString &file, const QStringList &hosts, const QJsonObject &state,
                 int *exitCode)
{
    for (const QString &h : hosts)
        SimControl(h).setState(state);
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(LV_LUMORACTL, QStringList{"calendar", "apply", file} + hosts);
    p.waitForFinished(-1);
    *exitCode = qMax(*exitCode, p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 99);
    return t.nsecsElapsed() / 1e6;
}

bool applying(const QString &file, const QStringList &hosts, const QJsonObject &state,
              QTextStream &out)
{
    int exitCode = 0;
    std::vector<double> one, all;
    for (int i = 0; i < runs; ++i) {
        one.push_back(applyOnce(file, {hosts.first()}, state, &exitCode));
        all.push_back(applyOnce(file, hosts, state, &exitCode));
    }
    const double ratio = medianOf(all) / medianOf(one);
    out << QString::asprintf("  1 device %8.0f ms\n  %d devices %6.0f ms\n  ratio %.2f (goal: "
                             "below %d), exit %d\n",
                             medianOf(one), int(hosts.size()), medianOf(all), ratio,
                             int(hosts.size()), exitCode);
    return exitCode == 0 && ratio < hosts.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString file = work.filePath("校历.txt");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(yearCalendar().toUtf8());
    f.close();
    SchoolCalendar cal;
    const CalendarProblem problem = readCalendar(yearCalendar(), &cal);
    if (!problem.isEmpty()) {
        out << "the year's calendar is refused: " << problem.text() << '\n';
        return 1;
    }
    const QJsonObject state = device();
    out << "compiling a year of " << cal.entries.size() << " entries, a term plan of 60 tasks:\n";
    out.flush();
    bool met = compiling(cal, state, out);

    const SimFleetProcess::Priority priority = fleetSimPriority(app.arguments());
    SimFleetProcess sim(fleetAddresses, {}, priority);
    if (!sim.started()) {
        out << "the simulator did not start: " << sim.output() << '\n';
        return 1;
    }
    QStringList hosts;
    const quint32 first = QHostAddress(QString(fleetAddresses).section('-', 0, 0)).toIPv4Address();
    for (int i = 0; i < fleetSize; ++i)
        hosts << QHostAddress(first + quint32(i)).toString();
    out << "lumoractl calendar apply onto fresh devices, " << fleetSimPriorityText(priority)
        << ", median of " << runs << " runs:\n";
    out.flush();
    met = applying(file, hosts, state, out) && met;
    out << "  " << (met ? "goals met" : "GOAL MISSED") << '\n';
    return met ? 0 : 1;
}
