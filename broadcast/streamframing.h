#pragma once

#include <QByteArray>
#include <QList>

// Level of one captured buffer: a running halving average over the first frames/200 of its
// signed 16-bit values (channels interleaved, t = (t + s) / 2 truncated), then |t| / 200.
int bufferLevel(const qint16 *samples, int sampleCount, int frames);

// The device's stream framing: the MP3 bytes cut into blocks of exactly 1440 bytes, with
// nothing added. Bytes that do not fill a block wait for more.
class BlockCutter
{
public:
    static constexpr int BlockSize = 1440;
    // Every complete block waiting after these bytes, in order.
    QList<QByteArray> feed(const QByteArray &bytes);
    int waiting() const { return pending.size(); }

private:
    QByteArray pending;
};
