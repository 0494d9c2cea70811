/*
 * Builds the relay board's frame from a fixed template, setting one bit for each closed relay.
 */
#include "liveroom/relayframe.h"

QByteArray relayFrame(const RelayStates &states)
{
    // The length is given because the literal holds zero bytes, which would otherwise end it.
    QByteArray frame("\x80\x00\x00\x00\x00\x00\x00\x00\x12\x34", 10);
    for (int channel = 0; channel < 24; ++channel) {
        if (!states[size_t(channel)])
            continue;
        // Channel 5: byte 6 - 1 = 5, bit 0x08 >> 1 = 0x04.
        const int byte = 6 - channel / 4;
        frame[byte] = char(frame[byte] | (0x08 >> (channel % 4)));
    }
    return frame;
}
