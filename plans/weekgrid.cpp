/*
 * Draws a WeekSchedule as seven day columns and finds the block under a point. setWeek and
 * resizeEvent rebuild rects through layoutBlocks; painting, blockRect and blockAt only read them.
 * An index means the same block in rects and in week.blocks, so a new week needs a new layout
 * before it is painted. The blocks must come sorted by day and then start, because the lane layout
 * compares each one with its predecessor.
 */
#include "plans/weekgrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVector>

#include <algorithm>

namespace
{

const double timeColumn = 56;
const double header = 56; // the week's dates, then the day names
const double legend = 28;
const double minBlockHeight = 16;
const int day = 24 * 3600;

} // namespace

WeekGrid::WeekGrid(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(840, 720);
}

QColor WeekGrid::zoneColor(int zone)
{
    static const QColor colours[] = {QColor(79, 155, 214), QColor(102, 187, 106),
                                     QColor(255, 183, 77), QColor(171, 120, 201),
                                     QColor(77, 182, 172), QColor(240, 128, 160)};
    // The remainder wraps zone 6 back to the first colour. zone must not be negative, since C++
    // keeps the sign of a remainder.
    return colours[zone % 6];
}

void WeekGrid::setWeek(const WeekSchedule &w)
{
    week = w;
    layoutBlocks();
    update();
}

void WeekGrid::setToday(const QDate &day)
{
    today = day;
    update();
}

QRectF WeekGrid::dayColumn(int d) const
{
    // At the minimum width of 840 a day gets (840 - 56) / 7 = 112 pixels.
    const double w = (width() - timeColumn) / 7;
    return QRectF(timeColumn + d * w, header, w, height() - header - legend);
}

double WeekGrid::yOf(int seconds) const
{
    // header is a double, so the whole expression keeps fractions of a pixel. At a height of 720,
    // noon (43200) lies at 56 + 636 / 2 = 374.
    return header + (height() - header - legend) * seconds / day;
}

// Blocks that would cover each other (short ones are drawn taller than their time) share
// their day's column side by side, as many lanes as the group of such blocks needs.
void WeekGrid::layoutBlocks()
{
    rects.clear();
    // At a height of 720 a pixel stands for about 135.8 seconds, so the minimum block of 16 pixels
    // covers 2173 seconds, a little over 36 minutes. This is why a change of height can change the
    // lanes.
    const double secondsPerPixel = double(day) / (height() - header - legend);
    const int minSeconds = int(minBlockHeight * secondsPerPixel);
    QVector<int> lane(week.blocks.size());
    QVector<int> lanes(week.blocks.size());
    int groupStart = 0;
    QVector<int> laneEnds;
    // Runs one step past the last block so that the last group is closed like the others.
    for (int i = 0; i <= week.blocks.size(); ++i) {
        // The order of the tests matters: the size check guards the indexing, and i == 0 keeps
        // max_element away from an empty laneEnds. A group ends when the day changes or when a
        // block starts no earlier than the latest end in any lane.
        const bool newGroup =
            i == week.blocks.size() || i == 0 || week.blocks[i].day != week.blocks[i - 1].day ||
            week.blocks[i].start >= *std::max_element(laneEnds.begin(), laneEnds.end());
        if (newGroup) {
            // The whole group gets the same lane count, so its blocks are equally wide.
            for (int j = groupStart; j < i; ++j)
                lanes[j] = laneEnds.size();
            groupStart = i;
            laneEnds.clear();
        }
        if (i == week.blocks.size())
            break;
        const ScheduledBlock &b = week.blocks[i];
        int l = 0;
        // Takes the first lane that is free at b.start. With the 2173 seconds above, short tasks
        // at 08:00, 08:10 and 08:40 take lanes 0, 1 and 0: the first is drawn until 08:36:13, and
        // the second, drawn until 08:46:13, keeps the group open.
        while (l < laneEnds.size() && laneEnds[l] > b.start)
            ++l;
        const int visibleEnd = std::max(b.end, b.start + minSeconds);
        if (l == laneEnds.size())
            laneEnds.append(visibleEnd);
        else
            laneEnds[l] = visibleEnd;
        lane[i] = l;
    }
    for (int i = 0; i < week.blocks.size(); ++i) {
        const ScheduledBlock &b = week.blocks[i];
        const QRectF col = dayColumn(b.day);
        // lanes[i] is at least 1, as each block belongs to a closed group. The 4 pixels are the
        // margins at both sides of the column.
        const double w = (col.width() - 4) / lanes[i];
        const double top = yOf(b.start);
        rects << QRectF(col.left() + 2 + lane[i] * w, top, w - 1,
                        std::max(yOf(b.end) - top, minBlockHeight));
    }
}

QRectF WeekGrid::blockRect(int i) const
{
    // value() gives an empty rectangle for an index without a block, where operator[] would need a
    // valid one.
    return rects.value(i);
}

int WeekGrid::blockAt(const QPointF &at) const
{
    // Searches backwards because later blocks are painted over earlier ones.
    for (int i = rects.size() - 1; i >= 0; --i)
        if (rects[i].contains(at))
            return i;
    return -1;
}

void WeekGrid::resizeEvent(QResizeEvent *)
{
    // Column widths, heights and the lanes themselves depend on the widget's size.
    layoutBlocks();
}

void WeekGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int i = blockAt(event->localPos());
    if (i >= 0)
        emit blockActivated(week.blocks[i].task);
}

void WeekGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // The frame goes first so that blocks cover the hour lines and the highlight of today.
    paintFrame(p);
    for (int i = 0; i < week.blocks.size(); ++i)
        paintBlock(p, week.blocks[i], rects.value(i));
}

void WeekGrid::paintFrame(QPainter &p) const
{
    p.setPen(Qt::black);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QString title = QStringLiteral("%1 – %2").arg(
        week.monday.toString(QStringLiteral("yyyy-MM-dd")),
        week.monday.addDays(6).toString(QStringLiteral("yyyy-MM-dd")));
    p.drawText(QRectF(0, 0, width(), header / 2), Qt::AlignCenter, title);
    p.setFont(font());
    for (int d = 0; d < 7; ++d) {
        const QRectF col = dayColumn(d);
        // Filled before this column's text and line, which it would otherwise hide.
        if (week.monday.addDays(d) == today)
            p.fillRect(col, QColor(255, 250, 225));
        p.drawText(QRectF(col.left(), header / 2, col.width(), header / 2), Qt::AlignCenter,
                   weekdayName(d) + ' ' + week.monday.addDays(d).toString(QStringLiteral("M-d")));
        p.setPen(QColor(180, 180, 180));
        p.drawLine(col.topLeft(), col.bottomLeft());
        // The next column's heading is drawn with this pen.
        p.setPen(Qt::black);
    }
    // The line for hour 24 closes the grid at the bottom.
    for (int h = 0; h <= 24; ++h) {
        const double y = yOf(h * 3600);
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(timeColumn, y), QPointF(width(), y));
        p.setPen(Qt::darkGray);
        p.drawText(QRectF(0, y - 8, timeColumn - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    }
    // Six zone entries of 84 pixels move x from 56 to 560, and the remaining entries are placed
    // relative to that.
    double x = timeColumn;
    const double y = height() - legend + 6;
    for (int z = 0; z < 6; ++z) {
        p.fillRect(QRectF(x, y, 14, 14), zoneColor(z));
        p.setPen(Qt::black);
        p.drawText(QRectF(x + 18, y - 2, 60, 18), Qt::AlignVCenter,
                   QStringLiteral("分区%1").arg(z + 1));
        x += 84;
    }
    p.setPen(QPen(Qt::red, 2));
    p.drawRect(QRectF(x, y, 14, 14));
    p.setPen(Qt::black);
    p.drawText(QRectF(x + 18, y - 2, 60, 18), Qt::AlignVCenter, QStringLiteral("冲突"));
    p.drawText(QRectF(x + 84, y - 2, 90, 18), Qt::AlignVCenter, QStringLiteral("⚠ 报警任务"));
    p.drawText(QRectF(x + 180, y - 2, 260, 18), Qt::AlignVCenter,
               QStringLiteral("（播完为止）不受结束时间约束"));
}

void WeekGrid::paintBlock(QPainter &p, const ScheduledBlock &b, const QRectF &r) const
{
    QList<int> zones;
    // Bit z stands for zone z + 1: a value of 5 has bits 0 and 2 set, which gives two stripes,
    // each half the block wide, in the colours of zones 1 and 3.
    for (int z = 0; z < 6; ++z)
        if (b.zones & (1 << z))
            zones << z;
    if (zones.isEmpty()) {
        p.fillRect(r, QColor(200, 200, 200));
    } else {
        const double w = r.width() / zones.size();
        for (int i = 0; i < zones.size(); ++i)
            p.fillRect(QRectF(r.left() + i * w, r.top(), w, r.height()), zoneColor(zones[i]));
    }
    // Drawn after the stripes, which would cover the inner half of the frame.
    p.setPen(b.conflicting ? QPen(Qt::red, 2.5) : QPen(QColor(60, 60, 60), 1));
    p.drawRect(r);
    const QString label = blockLabel(b);
    p.setPen(b.task.value("iswaring").toBool() ? QColor(170, 0, 0) : Qt::black);
    const QRectF text = r.adjusted(3, 0, -2, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
               p.fontMetrics().elidedText(label, Qt::ElideRight, int(text.width())));
}
