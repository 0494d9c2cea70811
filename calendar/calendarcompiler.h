#pragma once

#include "calendar/schoolcalendar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What a device should hold to ring by a school calendar, worked out from the calendar and
// the device's own plans and tasks alone.
//
// The term plan and the special plans the calendar names are templates: they stay on the
// device, disabled, with their tasks. The calendar becomes plans of the device's own form:
// the term plan split into the runs of ordinary term days between holidays, special days and
// make-up days; each special plan on its runs of days; each make-up day a one-day plan with
// copies of the term plan's tasks that ring on the weekday it stands for, each copy masked on
// every weekday but the date's own. A plan is in effect from its start up to, not including,
// its end: the days a to b go out as a to b + 1. A compiled plan is named after its template
// and its first day ("本学期作息·0901"; a make-up day "补班·1010"), so the same calendar gives
// the same names and a later one knows which plans it made.
struct CompiledTask {
    int source = 0; // index among the template's tasks, in the order the device lists them
    QString mask;   // the copy's weekday mask
};

struct CompiledPlan {
    enum Kind { TermDays, SpecialDays, MakeUpDay };
    Kind kind = TermDays;
    QString name;
    QString templateName;
    QDate start;
    QDate end; // not run
    QList<CompiledTask> tasks;
};

struct CalendarCompilation {
    CalendarProblem problem;   // a plan name the device lacks, and the calendar's own refusals
    QStringList templates;     // the term plan first, then the special plans as first named
    QList<CompiledPlan> plans; // by start date
    int taskCount() const;
};

// plans and tasks as the device lists them (user/list_plant, user/list_alltask).
CalendarCompilation compileCalendar(const SchoolCalendar &calendar, const QJsonArray &plans,
                                    const QJsonArray &tasks);

QString compiledPlanName(const QString &templateName, const QDate &first);
// Whether planName is a plan compiled from one of the templates (make-up days included).
bool isCompiledPlanOf(const QString &planName, const QStringList &templates);
// Whether the device's plan is one compiled from the templates: named so and starting on the
// day its name gives, or still empty (made by an apply that stopped before its dates were
// set). A plan of the operator's own that only has such a name is not: it is never disabled
// or deleted.
bool isCompiledPlan(const QJsonObject &plan, bool holdsTasks, const QStringList &templates);
// The same for a plan as the device lists it, whose tasks are among `tasks`.
bool isCompiledPlan(const QJsonObject &plan, const QJsonArray &tasks, const QStringList &templates);

// The device's plan of that name other than its default plan (the first of equal names);
// empty when it has none.
QJsonObject templatePlan(const QJsonArray &plans, const QString &name);
// A plan's tasks in the order the device lists them.
QList<QJsonObject> tasksOfPlan(const QJsonArray &tasks, const QJsonObject &plan);

// The plan and task lists the device would give once it holds the compilation: its own
// plans and tasks with the templates disabled and the plans compiled from them before left
// out, and the compiled plans enabled (ids of their own, above the device's).
struct CompiledLists {
    QJsonArray plans;
    QJsonArray tasks;
    int firstCompiledId = 0; // plans and tasks of this id and above are compiled
};
CompiledLists compiledLists(const CalendarCompilation &compilation, const QJsonArray &plans,
                            const QJsonArray &tasks);
