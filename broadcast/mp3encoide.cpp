#include "broadcast/mp3encoide.h"

#include "broadcast/streamframing.h"
#include "deviceapi/logging.h"

#include <QLocalSocket>

#include <lame/lame.h>

Mp3encoide::Mp3encoide(int channel, int quality, QObject *parent)
    : QObject(parent), channel_name(QString::asprintf("DIRORAZIDU_%d", channel)),
      pipe(new QLocalSocket(this)), lame(lame_init())
{
    if (channel != NoChannel)
        pipe->connectToServer(channel_name, QIODevice::ReadWrite);
    held.reserve(2 * BlockCutter::BlockSize);
    lame_set_quality(lame, quality);
    lame_set_brate(lame, 128);
    // Set up here, never inside the log line: with debug output off the line is not evaluated.
    const int ready = lame_init_params(lame);
    qCDebug(lcBroadcast) << "lame_init_params -> res :" << ready;
    qCDebug(lcBroadcast) << "lame_init_params -> Fortunename :" << channel_name;
}

Mp3encoide::~Mp3encoide()
{
    lame_close(lame);
}

void Mp3encoide::get_buf(QAudioBuffer buf)
{
    const int frames = buf.frameCount();
    // LAME's rule of thumb for the largest output; the space is kept from buffer to buffer.
    out.resize(int(frames * 1.25 + 7300));
    const auto *samples = static_cast<const qint16 *>(buf.constData());
    emit out_wave(bufferLevel(samples, buf.byteCount() / 2, frames));

    const QAudioFormat f = buf.format();
    if (f.channelCount() != 2 || f.sampleSize() != 16 || f.sampleType() != QAudioFormat::SignedInt)
        return;
    const int r =
        lame_encode_buffer_interleaved(lame, const_cast<short *>(samples), frames,
                                       reinterpret_cast<unsigned char *>(out.data()), out.size());
    if (r <= 0 || !pipe->isOpen())
        return;
    held.append(out.constData(), r);
    // The packetizer can cut a block only once its last byte is in: bytes that complete no
    // block wait here, so the channel carries one write a block instead of one a buffer, and
    // no block leaves any later.
    const int block = BlockCutter::BlockSize;
    if ((sent + held.size()) / block == sent / block)
        return;
    pipe->write(held.constData(), held.size()); // copied: the space stays this encoder's own
    pipe->flush(); // now, rather than on a later turn of the event loop
    sent += held.size();
    held.resize(0);
}
