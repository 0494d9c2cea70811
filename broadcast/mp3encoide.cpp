#include "broadcast/mp3encoide.h"

#include "app/logging.h"
#include "broadcast/streamframing.h"

#include <QLocalSocket>

#include <lame/lame.h>

Mp3encoide::Mp3encoide(int channel, int quality, QObject *parent)
    : QObject(parent), channel_name(QString::asprintf("DIRORAZIDU_%d", channel)),
      pipe(new QLocalSocket(this)), lame(lame_init())
{
    if (channel != NoChannel)
        pipe->connectToServer(channel_name, QIODevice::ReadWrite);
    lame_set_quality(lame, quality);
    lame_set_brate(lame, 128);
    qCDebug(lcBroadcast) << "lame_init_params -> res :" << lame_init_params(lame);
    qCDebug(lcBroadcast) << "lame_init_params -> Fortunename :" << channel_name;
}

Mp3encoide::~Mp3encoide()
{
    lame_close(lame);
}

void Mp3encoide::get_buf(QAudioBuffer buf)
{
    const int frames = buf.frameCount();
    QByteArray out(int(frames * 1.25 + 7300), Qt::Uninitialized);
    const auto *samples = static_cast<const qint16 *>(buf.constData());
    emit out_wave(bufferLevel(samples, buf.byteCount() / 2, frames));

    const QAudioFormat f = buf.format();
    if (f.channelCount() != 2 || f.sampleSize() != 16 || f.sampleType() != QAudioFormat::SignedInt)
        return;
    const int r =
        lame_encode_buffer_interleaved(lame, const_cast<short *>(samples), frames,
                                       reinterpret_cast<unsigned char *>(out.data()), out.size());
    out.resize(qMax(0, r));
    if (!out.isEmpty() && pipe->isOpen())
        pipe->write(out);
}
