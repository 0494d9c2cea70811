#pragma once

#include "fleet/cli.h"

#include <QCoreApplication>

// lumoractl watch: reads the devices of --hosts every --every seconds and serves what they
// said on --listen (/metrics, /api/fleet, the status page) until SIGTERM or SIGINT. Read-only:
// nothing it serves sends a device anything. Returns the exit status.
int watchFleet(QCoreApplication &app, const CliOptions &options);
