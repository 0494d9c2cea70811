/*
 * Builds the status page as one HTML string from a snapshot and a sort order. fleetPage() sorts
 * indices instead of devices, counts the states for the summary line, then lets heading() and
 * rowHtml() write the table in the same column order. Cell texts, titles and the hosts file's bad
 * lines pass through htmlEscaped() on their way in. Nothing is kept between calls: the chosen
 * order lives in the links of the headings.
 */
#include "fleet/watchpage.h"

#include "fleet/fleetcolumns.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

// The class names here (wrap, n, offline, clock, bad) have to match those written by rowHtml() and
// fleetPage().
const char *const style = "body{font-family:sans-serif;margin:.6em;color:#222}"
                          "h1{font-size:1.3em;margin:.2em 0}"
                          ".wrap{overflow-x:auto}"
                          "table{border-collapse:collapse;font-size:14px}"
                          "th,td{padding:4px 8px;border-bottom:1px solid #ddd;text-align:left;"
                          "white-space:nowrap}"
                          "th a{color:inherit}"
                          "td.n{text-align:right}"
                          "tr.offline td{background:#f8d7d7}"
                          "td.clock{background:#fde9b0;font-weight:bold}"
                          ".bad{color:#a00}"
                          "@media (max-width:600px){table{font-size:12px}th,td{padding:3px 4px}}";

bool isNumeric(int column)
{
    return column == ClockOffsetColumn || column == PlansColumn || column == TasksColumn ||
           column == FilesColumn;
}

bool clockOff(const FleetRow &row)
{
    // Only a device that is online and has an offset is judged. The limit is exclusive and works
    // both ways: 5 is not marked, -6 is.
    return row.state == FleetRow::Online && row.clockOffset && std::abs(*row.clockOffset) > 5;
}

QString heading(int column, const PageOrder &order)
{
    const bool sorted = order.column == column;
    // A click on the sorted column turns its order round; any other column starts ascending. With
    // column 2 ascending, its heading shows ▲ and links to sort=2 with order=desc, while the rest
    // link to asc.
    const bool nextDescending = sorted && !order.descending;
    QString mark;
    if (sorted)
        mark = order.descending ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
    // The three texts go in with one arg() call, so a "%4" inside a title would not be taken for a
    // place to fill.
    return QStringLiteral("<th><a href=\"?sort=%1&amp;order=%2\">%3%4</a></th>")
        .arg(column)
        .arg(nextDescending ? "desc" : "asc", htmlEscaped(fleetColumnTitles().value(column)), mark);
}

QString rowHtml(const FleetRow &row)
{
    const bool reading = row.state == FleetRow::Unread;
    QString tr = row.state == FleetRow::Offline ? QStringLiteral("<tr class=\"offline\">")
                                                : QStringLiteral("<tr>");
    for (int c = 0; c < FleetColumnCount; ++c) {
        // The clock column can carry both classes, giving "n clock": right-aligned and
        // highlighted.
        QStringList classes;
        if (isNumeric(c))
            classes << QStringLiteral("n");
        if (c == ClockOffsetColumn && clockOff(row))
            classes << QStringLiteral("clock");
        tr += classes.isEmpty() ? QStringLiteral("<td>")
                                : QStringLiteral("<td class=\"%1\">").arg(classes.join(' '));
        tr += htmlEscaped(fleetCellText(row, c, reading)) + QStringLiteral("</td>");
    }
    return tr + QStringLiteral("</tr>\n");
}

} // namespace

QString htmlEscaped(const QString &text)
{
    // toHtmlEscaped() leaves the single quote alone. It is replaced afterwards, so the & of
    // "&#39;" is not escaped again: a'b&c becomes a&#39;b&amp;c.
    return text.toHtmlEscaped().replace('\'', QLatin1String("&#39;"));
}

QByteArray fleetPage(const WatchSnapshot &s, const PageOrder &order)
{
    QVector<int> shown(s.devices.size());
    std::iota(shown.begin(), shown.end(), 0);
    // A column out of range, -1 included, leaves the devices in the snapshot's order.
    if (order.column >= 0 && order.column < FleetColumnCount) {
        // Each key is worked out once, not at every comparison. Keys are indexed by device, as the
        // values in shown are, not by place in the table.
        QVector<QVariant> keys;
        keys.reserve(s.devices.size());
        for (const WatchDevice &d : s.devices)
            keys << fleetSortKey(d.row, order.column);
        // Descending swaps the two sides instead of negating the result, which would call equal
        // keys less than each other and break the sort's rules. Being stable, it keeps equal rows
        // in the snapshot's order both ways.
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
            return order.descending ? fleetSortKeyLess(keys[b], keys[a])
                                    : fleetSortKeyLess(keys[a], keys[b]);
        });
    }
    int online = 0;
    int offline = 0;
    int attention = 0;
    // A device neither online nor offline adds only to the total, so the two need not sum to it.
    // The attention count is separate and may include devices counted in either.
    for (const WatchDevice &d : s.devices) {
        online += d.row.state == FleetRow::Online;
        offline += d.row.state == FleetRow::Offline;
        attention += rowStandsOut(d.row);
    }
    QString html;
    html.reserve(2048 + s.devices.size() * 400);
    // The refresh follows the reading interval within 5 to 60 s: 2 becomes 5, 30 stays, 300
    // becomes 60.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                           "<meta http-equiv=\"refresh\" content=\"%1\">"
                           "<title>设备列表</title><style>%2</style></head><body>\n"
                           "<h1>设备列表</h1>\n")
                .arg(qBound(5, s.everySeconds, 60))
                .arg(QLatin1String(style));
    html += QStringLiteral("<p>共 %1 台，在线 %2 台，离线 %3 台，需注意 %4 台</p>\n")
                .arg(s.devices.size())
                .arg(online)
                .arg(offline)
                .arg(attention);
    if (!s.hostsReadable)
        html += QStringLiteral("<p class=\"bad\">设备列表文件无法读取，沿用上次的列表</p>\n");
    if (!s.badLines.isEmpty())
        html +=
            QStringLiteral("<p class=\"bad\">设备列表文件中有不是设备的行，沿用上次的列表：</p>\n");
    for (const QString &line : s.badLines)
        html += QStringLiteral("<p class=\"bad\">%1</p>\n").arg(htmlEscaped(line));
    html += QStringLiteral("<div class=\"wrap\"><table><thead><tr>");
    for (int c = 0; c < FleetColumnCount; ++c)
        html += heading(c, order);
    html += QStringLiteral("</tr></thead><tbody>\n");
    // qAsConst keeps the loop from detaching the vector, which could copy it.
    for (int i : qAsConst(shown))
        html += rowHtml(s.devices[i].row);
    html += QStringLiteral("</tbody></table></div>\n</body></html>\n");
    return html.toUtf8();
}
