#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

// A small school week for a first start and for screenshots: plans, a dozen tasks (the flag
// raising on Monday runs into the first lesson on zone 1) and three short chimes, encoded by
// the lame program into storageDir at start. Dates are around today's week. The result is a
// patch for DeviceState::load.
QJsonObject demoState(const QDate &today, const QString &storageDir);
