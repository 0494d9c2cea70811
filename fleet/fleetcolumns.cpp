/*
 * Turns a row into the text and the sort key of each column, and compares two such keys. Numeric
 * columns give doubles, the others their cell text, and fleetSortKeyLess() chooses the comparison
 * by the keys' types, so both keys must come from the same column.
 */
#include "fleet/fleetcolumns.h"

#include <cmath>
#include <limits>

// The titles stand in the order of FleetColumn; a new column needs its title at the same place.
QStringList fleetColumnTitles()
{
    return {QStringLiteral("设备"),   QStringLiteral("状态"),     QStringLiteral("版本"),
            QStringLiteral("序列号"), QStringLiteral("时钟偏差"), QStringLiteral("方案"),
            QStringLiteral("任务"),   QStringLiteral("文件"),     QStringLiteral("更新时间")};
}

namespace
{

QString stateText(const FleetRow &row, bool reading)
{
    switch (row.state) {
    case FleetRow::Online:
        return QStringLiteral("在线");
    case FleetRow::Offline: // the named reason; the job's own words where there is none
        return QStringLiteral("离线：") +
               (row.failure == FailureReason::None || row.failure == FailureReason::Other
                    ? row.reason
                    : failureReasonText(row.failure));
    case FleetRow::Unread:
        break;
    }
    // Only a device without any reading yet says it is being read; the others keep their last
    // state meanwhile.
    return reading ? QStringLiteral("读取中") : QString();
}

// The last digit always stays, so 007 becomes 7 and 000 becomes 0. The result points into the
// caller's string.
QStringRef withoutLeadingZeros(const QStringRef &digits)
{
    int from = 0;
    while (from < digits.size() - 1 && digits.at(from) == '0')
        ++from;
    return digits.mid(from);
}

// Runs of digits compare as numbers: 127.0.1.9 before 127.0.1.10, bell-2 before bell-10.
// Called for every comparison of a sort: no copies of the texts.
bool naturalLess(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i;
            int ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const QStringRef na = withoutLeadingZeros(a.midRef(i, ei - i));
            const QStringRef nb = withoutLeadingZeros(b.midRef(j, ej - j));
            // Without leading zeros the longer run is the larger number, and runs of one length
            // compare as text: 9 comes before 10 by length, 10 before 12 by text. Nothing is
            // converted, so a long serial number cannot overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            // The two places may differ from here on: 02 and 2 are equal in value but not in
            // length.
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // At least one text has run out. Comparing what is left, not whole lengths, puts bell before
    // bell-2 and keeps bell-02 and bell-2 equivalent.
    return a.size() - i < b.size() - j;
}

// A device that went offline keeps the serial number of its earlier reading, so its last counts
// stay; one that never answered shows blanks rather than zeros.
bool hasFigures(const FleetRow &row)
{
    return row.updated.isValid() && !row.sn.isEmpty();
}

} // namespace

QString fleetCellText(const FleetRow &row, int column, bool reading)
{
    switch (column) {
    case HostColumn:
        return row.host.entered.isEmpty() ? row.host.display() : row.host.entered;
    case StateColumn:
        return stateText(row, reading);
    case VersionColumn:
        return row.vsCode;
    case SerialColumn:
        return row.sn;
    case ClockOffsetColumn:
        if (!row.clockOffset)
            return QString();
        // std::round takes halves away from zero, so 2.5 shows as +3. The sort key keeps the
        // fraction.
        return QString::asprintf("%+.0f", std::round(*row.clockOffset));
    case PlansColumn:
        return hasFigures(row) ? QString::number(row.plans) : QString();
    case TasksColumn:
        return hasFigures(row) ? QString::number(row.tasks) : QString();
    case FilesColumn:
        return hasFigures(row) ? QString::number(row.files) : QString();
    case UpdatedColumn:
        return row.updated.isValid() ? row.updated.toString(QStringLiteral("HH:mm:ss")) : QString();
    }
    return QString();
}

QVariant fleetSortKey(const FleetRow &row, int column)
{
    // Lower than any real value, negative clock offsets included, which 0 or -1 would not be.
    constexpr double none = -std::numeric_limits<double>::infinity();
    switch (column) {
    case ClockOffsetColumn:
        return row.clockOffset ? *row.clockOffset : none;
    case PlansColumn:
        return hasFigures(row) ? double(row.plans) : none;
    case TasksColumn:
        return hasFigures(row) ? double(row.tasks) : none;
    case FilesColumn:
        return hasFigures(row) ? double(row.files) : none;
    case UpdatedColumn:
        // The full time, not the text shown: 23:59:59 yesterday sorts before 00:00:01 today.
        return row.updated.isValid() ? double(row.updated.toMSecsSinceEpoch()) : none;
    default:
        return fleetCellText(row, column, false);
    }
}

bool fleetSortKeyLess(const QVariant &a, const QVariant &b)
{
    if (a.type() == QVariant::Double && b.type() == QVariant::Double)
        return a.toDouble() < b.toDouble();
    return naturalLess(a.toString(), b.toString());
}
