#pragma once

#include "calendar/schoolcalendar.h"

#include <QString>

class CommandRun;

// Reads a calendar file: empty when it holds one, else "FILE: line N: reason".
QString loadCalendarFile(const QString &path, SchoolCalendar *out);

// lumoractl calendar check FILE: every day of the term that is not an ordinary week day;
// exit status 0, or 2 when the file is refused.
int calendarCheck(const QString &path);
// lumoractl calendar apply FILE HOST... [--dry-run]: each device from its own plans.
int calendarApply(CommandRun &run);
