/*
 * Measures raw samples and cuts an MP3 byte stream, arriving in pieces of any length, into equal
 * blocks. FramedCutter also notes where the first frame header in a block lies, and JoinCutter
 * uses that offset to begin a connection's stream at a header. The cutters keep unfinished bytes
 * for the next feed(), so each instance serves one stream, fed in order.
 */
#include "broadcast/streamframing.h"

#include <cstdlib>

int bufferLevel(const qint16 *samples, int sampleCount, int frames)
{
    if (frames <= 0 || sampleCount <= 0)
        return 0;
    // A buffer of 441 frames gives 2, so only the first two samples count: 6000 and 2000 average
    // to 4000, level 20.
    const int k = frames / 200;
    int t = samples[0];
    for (int i = 1; i < k && i < sampleCount; ++i)
        t = (t + samples[i]) / 2;
    return std::abs(t) / 200;
}

int mp3FrameLength(const unsigned char *h)
{
    static const int Mpeg1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
    static const int Mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int Rates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5, 1: reserved
    const int layer = (h[1] >> 1) & 3;   // 1: layer III
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3)
        return 0;
    const bool one = version == 3;
    const int kbps = (one ? Mpeg1 : Mpeg2)[h[2] >> 4];
    // Index 0 (free format) and index 15 (invalid) give no bitrate to compute a length from.
    if (kbps == 0)
        return 0;
    const int rate = Rates[one ? 0 : version == 2 ? 1 : 2][rateIndex];
    const int padding = (h[2] >> 1) & 1;
    // MPEG 1 at 128 kbit/s and 44100 Hz gives 417 bytes, or 418 with padding. The other versions
    // carry half the samples per frame, hence half the factor.
    return (one ? 144000 : 72000) * kbps / rate + padding;
}

QList<QByteArray> BlockCutter::feed(const QByteArray &bytes)
{
    // Only with nothing pending, or this block would overtake earlier bytes.
    if (pending.isEmpty() && bytes.size() == BlockSize)
        return {bytes}; // the same bytes, shared
    pending.append(bytes);
    QList<QByteArray> blocks;
    int at = 0;
    while (pending.size() - at >= BlockSize) {
        blocks.append(pending.mid(at, BlockSize));
        at += BlockSize;
    }
    pending.remove(0, at);
    return blocks;
}

QList<FramedCutter::Block> FramedCutter::feed(const QByteArray &bytes)
{
    pending.append(bytes);
    const auto *data = reinterpret_cast<const unsigned char *>(pending.constData());
    while (nextFrame + 4 <= pending.size()) {
        if (const int length = mp3FrameLength(data + nextFrame)) {
            starts << nextFrame;
            // Jumping by the length keeps audio bytes that resemble a header from being taken for
            // one.
            nextFrame += length;
        } else {
            ++nextFrame; // lost: the next header found is the next frame
        }
    }
    QList<Block> blocks;
    int at = 0;
    while (pending.size() - at >= BlockCutter::BlockSize) {
        Block b;
        b.bytes = pending.mid(at, BlockCutter::BlockSize);
        // Headers of earlier blocks go first. With 417-byte frames from 0, the block at 1440 skips
        // to the header at 1668 and gets frameAt 228.
        while (!starts.isEmpty() && starts.first() < at)
            starts.removeFirst();
        if (!starts.isEmpty() && starts.first() < at + BlockCutter::BlockSize)
            b.frameAt = starts.first() - at;
        blocks << b;
        at += BlockCutter::BlockSize;
    }
    pending.remove(0, at);
    nextFrame -= at;
    for (int &s : starts)
        s -= at;
    while (!starts.isEmpty() && starts.first() < 0)
        starts.removeFirst();
    return blocks;
}

void JoinCutter::restart()
{
    started = false;
    // A fresh cutter drops the remainder of the previous stream.
    cut = BlockCutter();
}

QList<QByteArray> JoinCutter::feed(const QByteArray &block, int frameAt)
{
    if (!started) {
        if (frameAt < 0)
            return {};
        // From here on frameAt is ignored, as the stream runs on unbroken. A header at 228 leaves
        // 1212 bytes, which wait in `cut` for the next block.
        started = true;
        return cut.feed(frameAt == 0 ? block : block.mid(frameAt));
    }
    return cut.feed(block);
}
