#pragma once

#include "fleet/fleetmonitor.h"

#include <QStringList>
#include <QVariant>

// The fleet view's columns: what each shows of a row, and how rows sort by it.
enum FleetColumn {
    HostColumn,
    StateColumn,
    VersionColumn,
    SerialColumn,
    ClockOffsetColumn,
    PlansColumn,
    TasksColumn,
    FilesColumn,
    UpdatedColumn,
    FleetColumnCount
};

QStringList fleetColumnTitles();
QString fleetCellText(const FleetRow &row, int column, bool reading);
// A number for the numeric columns (a row without one sorts first), text otherwise.
QVariant fleetSortKey(const FleetRow &row, int column);
bool fleetSortKeyLess(const QVariant &a, const QVariant &b);
