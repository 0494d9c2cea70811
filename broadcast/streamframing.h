#pragma once

#include <QByteArray>
#include <QList>

// Level of one captured buffer: a running halving average over the first frames/200 of its
// signed 16-bit values (channels interleaved, t = (t + s) / 2 truncated), then |t| / 200.
int bufferLevel(const qint16 *samples, int sampleCount, int frames);

// The length of the MPEG audio layer III frame whose 4-byte header starts at `header`; 0 when
// no such header starts there.
int mp3FrameLength(const unsigned char *header);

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

// The same framing, knowing where the MP3 frames start: it follows the stream from header to
// header (looking for the next header if one is ever missing).
class FramedCutter
{
public:
    struct Block {
        QByteArray bytes;
        int frameAt = -1; // where its first frame header lies, -1 for none
    };
    QList<Block> feed(const QByteArray &bytes);

private:
    QByteArray pending;
    int nextFrame = 0; // in pending: the next header to read
    QList<int> starts; // in pending: the frame headers read
};

// One connection's share of a stream of blocks: it starts at the first frame header after the
// connection came up and is cut into blocks of 1440 bytes from there. When the stream's blocks
// start at a header, they pass unchanged.
class JoinCutter
{
public:
    void restart();
    QList<QByteArray> feed(const QByteArray &block, int frameAt);

private:
    bool started = false;
    BlockCutter cut;
};
