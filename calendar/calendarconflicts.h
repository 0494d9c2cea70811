#pragma once

#include "calendar/calendarcompiler.h"
#include "plans/weekschedule.h"

#include <QStringList>

// The compiled tasks that would overlap a task of another enabled plan (the default plan's
// included) in a shared output zone at the same time, by the week view's own rule, on the
// days of the term: one line a pair, "2026-09-07 周一 08:00:00-08:01:00 升旗
// (本学期作息·0901) / 早操 (默认方案)", with the number of further days it happens on.
QStringList calendarConflicts(const SchoolCalendar &calendar,
                              const CalendarCompilation &compilation, const QJsonArray &plans,
                              const QJsonArray &tasks, const WeekOptions &options = {});
