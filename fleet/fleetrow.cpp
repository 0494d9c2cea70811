/*
 * Decides which rows stand out; an offset of exactly 5 does not.
 */
#include "fleet/fleetrow.h"

#include <cmath>

bool rowStandsOut(const FleetRow &row)
{
    return row.state == FleetRow::Offline ||
           (row.clockOffset.has_value() && std::abs(*row.clockOffset) > 5);
}
