#pragma once

#include "calendar/schoolcalendar.h"

#include <QWidget>

// The term month by month: every day shows whether it rings as usual (green), not at all
// (grey, "休"), as another weekday (orange, "按一") or with a special plan (blue, the plan's
// first character); days outside the term are left blank. A legend runs along the bottom.
class CalendarMonthView : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarMonthView(QWidget *parent = nullptr);
    void setCalendar(const SchoolCalendar &calendar);
    QSize sizeHint() const override;

    // What a day's cell shows.
    static QColor dayColor(const CalendarDay &day);
    static QString dayMark(const CalendarDay &day);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QDate> months() const; // the first day of each month of the term
    int columns() const;

    SchoolCalendar calendar;
};
