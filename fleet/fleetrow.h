#pragma once

#include "deviceapi/failurereason.h"
#include "fleet/hosts.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>

#include <optional>

// What the last reading of one device said: a row of the fleet view.
struct FleetRow {
    enum State { Unread, Online, Offline };
    FleetHost host;
    State state = Unread;
    QString reason; // why it is offline, as the job said it
    FailureReason failure = FailureReason::None;
    QString vsCode;
    QString sn;
    std::optional<double> clockOffset; // device clock minus this machine's, in seconds
    int plans = 0;
    int tasks = 0;
    int files = 0;
    QDateTime updated;  // when the reading ended
    int readMs = -1;    // how long it took
    QJsonObject record; // what lumoractl --json status says of the device for that reading
};
Q_DECLARE_METATYPE(FleetRow)

// A device an operator should look at: offline, or its clock off by more than 5 s.
bool rowStandsOut(const FleetRow &row);
