/*
 * Reduces samples to a coarse level and cuts a byte stream into equal blocks, carrying the
 * remainder over to the next call.
 */
#include "broadcast/streamframing.h"

#include <cstdlib>

int bufferLevel(const qint16 *samples, int sampleCount, int frames)
{
    if (frames <= 0 || sampleCount <= 0)
        return 0;
    // With 800 frames k is 4: samples 1000, 2000, 3000, 4000 run through 1500 and 2250 to 3125,
    // level 15.
    const int k = frames / 200;
    int t = samples[0];
    for (int i = 1; i < k && i < sampleCount; ++i)
        t = (t + samples[i]) / 2;
    return std::abs(t) / 200;
}

QList<QByteArray> BlockCutter::feed(const QByteArray &bytes)
{
    pending.append(bytes);
    QList<QByteArray> blocks;
    int at = 0;
    while (pending.size() - at >= BlockSize) {
        blocks.append(pending.mid(at, BlockSize));
        at += BlockSize;
    }
    // Of 3000 pending bytes, two blocks leave and 120 stay.
    pending.remove(0, at);
    return blocks;
}
