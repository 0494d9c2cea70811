/*
 * Paints the months of a school term as a grid of small calendars with a legend below.
 * setCalendar() stores a copy and asks for a new layout and repaint; paintEvent() then takes the
 * list from months(), places it by columns(), and derives each day's colour and mark from
 * calendarDay(). The constants below are shared by the size hint and the painting, so both agree
 * on a month's size.
 */
#include "plans/calendarmonthview.h"

#include <QPainter>

namespace
{

const int cell = 26;
const int monthWidth = 7 * cell + 12;
const int titleHeight = 22;
// 22 + 18.57 + 156 + 10, cut to 206. Six week rows are needed when a 31-day month starts on a
// Saturday: 5 blank cells + 31 days = 36 cells.
const int monthHeight = titleHeight + cell / 1.4 + 6 * cell + 10;
const int legendHeight = 28;

} // namespace

CalendarMonthView::CalendarMonthView(QWidget *parent) : QWidget(parent)
{
    setObjectName("calendarMonthView");
}

void CalendarMonthView::setCalendar(const SchoolCalendar &c)
{
    calendar = c;
    updateGeometry();
    update();
}

// First days of the months the term touches, empty without a term or with its dates reversed.
// Stepping from the 1st keeps a partly covered last month: 2 September to 17 January gives five.
QList<QDate> CalendarMonthView::months() const
{
    QList<QDate> out;
    const CalendarEntry *term = calendar.term();
    if (!term || term->last < term->first)
        return out;
    for (QDate m(term->first.year(), term->first.month(), 1); m <= term->last; m = m.addMonths(1))
        out << m;
    return out;
}

// A month is 194 pixels wide: 500 pixels hold 2 columns, 100 would give 0 and are raised to 1.
int CalendarMonthView::columns() const
{
    return qBound(1, width() / monthWidth, 4);
}

// Rows are rounded up: 5 months in 4 columns take (5 + 3) / 4 = 2 rows, so the hint is 776 x 440
// with the legend.
QSize CalendarMonthView::sizeHint() const
{
    const int n = qMax(1, int(months().size()));
    const int cols = qMin(n, 4);
    return QSize(cols * monthWidth, (n + cols - 1) / cols * monthHeight + legendHeight);
}

// A day outside the term gets an invalid colour, which paintEvent() tests to leave its cell
// unfilled.
QColor CalendarMonthView::dayColor(const CalendarDay &day)
{
    switch (day.kind) {
    case CalendarDay::Ordinary:
        return QColor(120, 200, 130);
    case CalendarDay::Holiday:
        return QColor(170, 170, 170);
    case CalendarDay::MakeUp:
        return QColor(240, 160, 60);
    case CalendarDay::Special:
        return QColor(100, 150, 230);
    case CalendarDay::Outside:
        break;
    }
    return QColor();
}

QString CalendarMonthView::dayMark(const CalendarDay &day)
{
    switch (day.kind) {
    case CalendarDay::Holiday:
        return QStringLiteral("休");
    case CalendarDay::MakeUp:
        return QStringLiteral("按") + calendarWeekdayName(day.weekday).right(1);
    case CalendarDay::Special:
        return day.plan.left(1);
    case CalendarDay::Ordinary:
    case CalendarDay::Outside:
        break;
    }
    return QString();
}

void CalendarMonthView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QList<QDate> list = months();
    if (list.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("没有学期：请先添加一行“学期”"));
        return;
    }
    const int cols = columns();
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.8);
    for (int i = 0; i < list.size(); ++i) {
        const QDate month = list[i];
        // With 4 columns, month 5 lands in column 1 of row 1, at (200, 210).
        const QPoint at(i % cols * monthWidth + 6, i / cols * monthHeight + 4);
        p.setPen(palette().text().color());
        p.setFont(font());
        p.drawText(QRect(at, QSize(7 * cell, titleHeight)), Qt::AlignCenter,
                   month.toString(QStringLiteral("yyyy年M月")));
        p.setFont(small);
        const int headerTop = at.y() + titleHeight;
        for (int d = 0; d < 7; ++d)
            p.drawText(QRect(at.x() + d * cell, headerTop, cell, cell / 1.4), Qt::AlignCenter,
                       calendarWeekdayName(d + 1).right(1));
        const int top = headerTop + cell / 1.4;
        // Qt counts Monday as 1, so weeks start on Monday. In a month starting on a Wednesday lead
        // is 2, and the 10th (n = 9) takes slot 11: second row, fifth column, Friday.
        const int lead = month.dayOfWeek() - 1;
        for (int n = 0; n < month.daysInMonth(); ++n) {
            const QDate date = month.addDays(n);
            const int slot = lead + n;
            const QRect r(at.x() + slot % 7 * cell, top + slot / 7 * cell, cell - 2, cell - 2);
            const CalendarDay day = calendarDay(calendar, date);
            const QColor c = dayColor(day);
            if (c.isValid())
                p.fillRect(r, c);
            // The fill colours are fixed whatever the palette, so text on them is black.
            p.setPen(c.isValid() ? Qt::black : palette().mid().color());
            const QString mark = dayMark(day);
            p.drawText(r.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(date.day()));
            if (!mark.isEmpty())
                p.drawText(r.adjusted(0, 0, -2, -1), Qt::AlignRight | Qt::AlignBottom, mark);
        }
    }
    // The legend.
    const int y = (list.size() + cols - 1) / cols * monthHeight + 4;
    // Sample days, so that the swatches take their colours from dayColor() and match the cells.
    const QList<QPair<CalendarDay, QString>> legend = {
        {{CalendarDay::Ordinary, 0, {}}, QStringLiteral("照常")},
        {{CalendarDay::Holiday, 0, {}}, QStringLiteral("放假（不响铃）")},
        {{CalendarDay::MakeUp, 1, {}}, QStringLiteral("补班（按某个星期响）")},
        {{CalendarDay::Special, 0, {}}, QStringLiteral("特殊方案")}};
    int x = 6;
    p.setFont(font());
    for (const auto &item : legend) {
        p.fillRect(QRect(x, y + 4, 14, 14), dayColor(item.first));
        p.setPen(palette().text().color());
        const int w = p.fontMetrics().horizontalAdvance(item.second);
        p.drawText(QRect(x + 18, y, w + 4, 22), Qt::AlignVCenter, item.second);
        // Swatch and gap take 18, the text w + 4, which leaves 12 before the next item.
        x += w + 34;
    }
}
