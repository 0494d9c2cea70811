#pragma once

#include "plans/weekschedule.h"

#include <QRectF>
#include <QWidget>

// One week painted as a grid: a column per day (Monday first), 00:00 at the top and 24:00 at
// the bottom, each task a block from its start to its end, striped in the colours of its
// output zones, with a red frame when it collides and an alarm mark for the alarm task.
class WeekGrid : public QWidget
{
    Q_OBJECT
public:
    explicit WeekGrid(QWidget *parent = nullptr);
    void setWeek(const WeekSchedule &week);
    // The day highlighted as today (the device's, when its clock is known).
    void setToday(const QDate &day);

    // Where block i of the week is drawn, and which block is drawn at a point (-1: none).
    QRectF blockRect(int i) const;
    int blockAt(const QPointF &at) const;

    static QColor zoneColor(int zone);

signals:
    void blockActivated(QJsonObject task);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void layoutBlocks();
    QRectF dayColumn(int day) const;
    double yOf(int seconds) const;
    void paintFrame(QPainter &p) const;
    void paintBlock(QPainter &p, const ScheduledBlock &b, const QRectF &r) const;

    WeekSchedule week;
    QDate today = QDate::currentDate();
    QList<QRectF> rects;
};
