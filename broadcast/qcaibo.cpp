/*
 * Runs captured sound through an encoder and a local socket and emits it as blocks for the
 * network. Captured buffers go to the encoder, its bytes cross the local channel, and Dps_ cuts
 * them into blocks that leave through postmp3() as brdata(). Beside this path, captureLost() and
 * tryInput() form a retry loop on one timer, with `gaveUp` as its end.
 */
#include "broadcast/qcaibo.h"

#include "broadcast/audio_forme.h"
#include "broadcast/mp3encoide.h"
#include "deviceapi/logging.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

namespace
{

// Names tried before the pipeline gives up on a channel of its own.
constexpr int ChannelAttempts = 20;

quint32 systemDraw()
{
    return QRandomGenerator::global()->generate();
}

} // namespace

Dps_::Dps_(const QString &channelName, QObject *parent)
    : QObject(parent), server(new QLocalServer(this))
{
    server->listen(channelName);
    connect(server, &QLocalServer::newConnection, this, &Dps_::newcome);
}

bool Dps_::isListening() const
{
    return server->isListening();
}

void Dps_::newcome()
{
    peer = server->nextPendingConnection();
    connect(peer, &QLocalSocket::readyRead, this, &Dps_::readR);
}

void Dps_::readR()
{
    // Every complete block waiting goes out now, so the stream never falls behind.
    for (const FramedCutter::Block &block : cutter.feed(peer->readAll())) {
        // Set before the emit: the receiver reads it through frameStart() while handling this
        // block, and the next block overwrites it.
        frame_at = block.frameAt;
        emit present(block.bytes);
    }
}

Qcaibo::ChannelDraw Qcaibo::draw = systemDraw;

void Qcaibo::setChannelDraw(ChannelDraw d)
{
    // An empty function brings the system's generator back.
    draw = d ? d : ChannelDraw(systemDraw);
}

Qcaibo::Qcaibo(int base, QObject *parent) : QObject(parent)
{
    // A taken name is never joined: the encoder would stream into somebody else's listener.
    int n = 0;
    // Lets the first delete in the loop act on null.
    packetizer = nullptr;
    for (int attempt = 0; attempt < ChannelAttempts; ++attempt) {
        // With base 123 a draw of 4321 gives 10453; the possible numbers run from 10132 to 11131.
        n = base + 10009 + int(draw() % 1000);
        delete packetizer;
        packetizer = new Dps_(QString::asprintf("DIRORAZIDU_%d", n), this);
        if (packetizer->isListening()) {
            channel_name = QString::asprintf("DIRORAZIDU_%d", n);
            break;
        }
        qCDebug(lcBroadcast) << "stream channel" << n << "is taken";
    }
    capture = new Audio_forMe(this);
    // After the packetizer, because the encoder connects to the channel in its constructor. When
    // every attempt failed, `n` still holds a taken number, so NoChannel is passed instead.
    encoder = new Mp3encoide(channel_name.isEmpty() ? Mp3encoide::NoChannel : n, 5, this);
    connect(capture, &Audio_forMe::present, encoder, &Mp3encoide::get_buf);
    connect(packetizer, &Dps_::present, this, &Qcaibo::postmp3);
    connect(encoder, &Mp3encoide::out_wave, this, &Qcaibo::getwave);
    connect(capture, &Audio_forMe::lost, this, &Qcaibo::captureLost);
    reopen.setInterval(ReopenMs);
    connect(&reopen, &QTimer::timeout, this, &Qcaibo::tryInput);
}

int Qcaibo::start_udp(QString yinyuan, int)
{
    device_name = yinyuan;
    if (!capture->audio_check(device_name))
        return 1;
    if (!capture->audio_begin(device_name, 255)) {
        captureLost();
        return 1;
    }
    return 2;
}

void Qcaibo::audio_stop()
{
    // A retry left running would begin the capture again after the stop.
    reopen.stop();
    capture->audio_stop();
}

void Qcaibo::captureLost()
{
    // A repeated report must not restart `lostFor`, which would put off giving up.
    if (reopen.isActive() || gaveUp)
        return;
    qCDebug(lcBroadcast) << "audio input" << device_name << "lost; trying it again";
    lostFor.start();
    reopen.start();
    emit inputLost();
}

// Only the input chosen, never another: the same name, or nothing.
void Qcaibo::tryInput()
{
    if (capture->audio_begin(device_name, 255)) {
        reopen.stop();
        emit inputBack();
    } else if (lostFor.elapsed() >= InputGraceMs) {
        // Reached only after a failed try: at one a second, that is about the tenth.
        reopen.stop();
        gaveUp = true;
        emit inputGone();
    }
}

void Qcaibo::postmp3(QByteArray data)
{
    emit brdata(data);
}

void Qcaibo::getwave(int v)
{
    emit out_wavee(v);
}
