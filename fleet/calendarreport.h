#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// How calendar apply's result of one device (CalendarJob::result()) reads: the restore's
// report plus what the device would hold and the conflicts.
struct CalendarFigures {
    int plans = -1; // the device's plans once the calendar is on it; -1 when not read
    int tasks = -1;
    int compiledPlans = 0;
    QStringList conflicts;
    static CalendarFigures read(const QJsonObject &result);
};

// The command's text: the summary after "ok", and the detail lines after the restore's.
QString calendarSummary(const QJsonObject &result);
QStringList calendarDetailLines(const QJsonObject &result);

// The window's wording: the question before applying (per device: its changes, what it would
// hold, its conflicts; ending "确定应用校历吗？") and the outcome.
QString calendarQuestionText(const QList<QJsonObject> &dryRuns);
QString calendarOutcomeText(const QList<QJsonObject> &results);
