#pragma once

#include <QByteArray>
#include <array>

using RelayStates = std::array<bool, 32>; // true = relay closed

// The ten-byte frame of the relay board: 0x80, channels 20-23 ... 0-3 in bytes 1-6 (lowest
// channel of a group in bit 3), 0x00, 0x12, 0x34. Channels 24-31 are not sent.
QByteArray relayFrame(const RelayStates &states);
