#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The school calendar: a UTF-8 text file the operator writes by hand or in the calendar
// dialog, one entry a line, "#" starting a comment, dates inclusive:
//
//     学期 2026-09-01 2027-01-22 本学期作息      # the term and the plan whose tasks ring in it
//     放假 2026-10-01 2026-10-07                # holiday: nothing of the term or a special plan
//     补班 2026-10-10 周一                      # make-up day: rings as that weekday of the term
//     特殊 2026-12-16 2026-12-18 期中考试        # special days: this plan instead of the term's
//
// A holiday or special entry may give one date for one day. Holidays and special days past
// the term are cut at its edges; a holiday wins over a special day.
struct CalendarEntry {
    enum Kind { Term, Holiday, MakeUp, Special };
    Kind kind = Holiday;
    QDate first;
    QDate last;      // inclusive; a make-up day: first
    int weekday = 1; // make-up day: rings as this weekday, 1 = Monday ... 7 = Sunday
    QString plan;    // term and special days: the device's plan
    // Kept so that saving the file keeps what the operator wrote around the entry.
    QStringList commentsBefore; // whole comment and blank lines above it
    QString comment;            // the comment after it on its line, "#" included
    int line = 0;               // 1-based, 0 for an entry not read from a file
};

struct SchoolCalendar {
    QList<CalendarEntry> entries; // in file order
    QStringList trailingComments; // comment and blank lines after the last entry

    // The term entry; nullptr when there is none.
    const CalendarEntry *term() const;
};

// Why a calendar is refused: the line (0: the file as a whole) and the reason.
struct CalendarProblem {
    int line = 0;
    QString reason;
    bool isEmpty() const { return reason.isEmpty(); }
    // "line 3: ..." or the reason alone.
    QString text() const;
};

// Reads the file's text and checks what needs no device: exactly one term of at most a year,
// every word known, every date real, no range ending before it starts, no two special days on
// one date, no make-up day outside the term or on a holiday or special day, no special plan
// that is the term plan. Empty problem when it holds.
CalendarProblem readCalendar(const QString &text, SchoolCalendar *out);
// Reads the file's text without those checks: a draft the dialog saved before it was complete
// opens again, its problem shown. *out is set when every line reads.
CalendarProblem readCalendarDraft(const QString &text, SchoolCalendar *out);
// The same checks on a calendar already held (the dialog's, after an edit).
CalendarProblem checkCalendar(const SchoolCalendar &calendar);
// Gives every entry the line it has in the file's text, for the problems' line numbers.
void numberCalendarLines(SchoolCalendar *calendar);
// The file's text: the entries in order with their comments, dates as yyyy-MM-dd.
QString calendarText(const SchoolCalendar &calendar);
QString entryText(const CalendarEntry &entry);
// "学期", "放假", "补班", "特殊".
QString entryKindWord(CalendarEntry::Kind kind);

// What a day of the calendar is.
struct CalendarDay {
    enum Kind {
        Outside,  // not in the term
        Ordinary, // the term plan as on any week
        Holiday,  // nothing rings
        MakeUp,   // the term plan as on `weekday`
        Special,  // `plan` instead of the term plan
    };
    Kind kind = Outside;
    int weekday = 0; // MakeUp
    QString plan;    // Special
};

CalendarDay calendarDay(const SchoolCalendar &calendar, const QDate &date);
// One line for every day of the term that is not ordinary, in date order:
// "2026-10-01 周四 放假", "2026-10-10 周六 补班 (as 周一)", "2026-12-16 周三 特殊 期中考试".
QStringList calendarCheckLines(const SchoolCalendar &calendar);
// The weekday's name, 1 = "周一" ... 7 = "周日".
QString calendarWeekdayName(int weekday);
