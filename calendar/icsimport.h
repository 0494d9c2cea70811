#pragma once

#include "calendar/schoolcalendar.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>

// Holidays from an iCalendar file (a school's or a region's public holidays): every all-day
// event becomes a holiday entry from its DTSTART up to, not including, its DTEND (one day
// without DTEND), named in its comment by its SUMMARY; a repeating event is expanded within
// the term (first to last, inclusive), less its EXDATEs; events outside the term are left out;
// events with a time of day are skipped with a note.
struct IcsImport {
    QList<CalendarEntry> holidays; // by first date
    QStringList notes;
    QString error; // the file is no iCalendar text
};

IcsImport importIcs(const QByteArray &text, const QDate &first, const QDate &last);
