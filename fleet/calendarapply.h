#pragma once

#include "calendar/calendarcompiler.h"
#include "fleet/devicejob.h"
#include "fleet/restoreplan.h"

#include <QSet>

// Applying a school calendar is restoring what its compiled plans should be, in three stages,
// each re-planned on every reading until the device holds it:
//   Stage:  the compiled plans created disabled (a plan made again keeps its status), with
//           their dates and tasks; one made again that rings keeps its old dates and tasks;
//           templates and everything else as they are;
//   Switch: the compiled plans enabled with their dates and tasks, the templates and the
//           compiled plans the calendar no longer makes disabled, the alarm task moved off a
//           template;
//   Remove: the compiled plans the calendar no longer makes deleted.
// Whole: all of it at once, what a dry run lists.
// Only compiled plans of the calendar's templates are ever deleted; the default plan, other
// plans, settings, files and volume are left as they are.
enum class CalendarStage { Stage, Switch, Remove, Whole };

// What a stage starts from: the device's today (it picks the compiled plan that takes over
// the alarm task) and the compiled plans it held before the apply began, whose status the
// Stage leaves as it is (any other is kept disabled until the Switch).
struct CalendarStart {
    QDate today;
    bool readBefore = false;
    QSet<QString> heldBefore;
};

// The backup document the device should match at that stage, from its reading.
QJsonObject calendarTarget(const CalendarCompilation &compilation, const DeviceSnapshot &device,
                           CalendarStage stage, const CalendarStart &start);
RestorePlan planCalendar(const CalendarCompilation &compilation, const DeviceSnapshot &device,
                         CalendarStage stage, const CalendarStart &start);

// Above this many tasks a device is warned of (every range copies every task of its template).
inline constexpr int calendarTaskWarning = 500;

// calendar apply: one device. The dry run lists the changes, how many plans and tasks the
// device would hold, and the conflicts; nothing is sent after a refusal (a plan the device
// lacks). Reports as restore does, with "holds" {plans, tasks} and "conflicts".
class CalendarJob : public RestoreJob
{
    Q_OBJECT
public:
    CalendarJob(const FleetHost &host, const SchoolCalendar &calendar, bool dryRun,
                QObject *parent = nullptr);

protected:
    RestorePlan planRound() override;
    bool firstReading(const RestorePlan &plan) override;
    bool nextStage() override;
    QList<RestoreStep> laterSteps() const override;

private:
    CalendarCompilation compile() const;
    CalendarStart startOf() const;

    SchoolCalendar calendar;
    CalendarStage stage = CalendarStage::Stage;
    bool readBefore = false;
    QSet<QString> heldBefore;
};
