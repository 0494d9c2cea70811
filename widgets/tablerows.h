#pragma once

#include <QHeaderView>
#include <QTableView>

// Rows a line of text high, so a table shows as many rows as the screen has lines.
inline void setRowsOneLineHigh(QTableView *table)
{
    table->verticalHeader()->setMinimumSectionSize(table->fontMetrics().height() + 4);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
}
