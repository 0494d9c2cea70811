#include "broadcast/qcaibo.h"

#include "broadcast/audio_forme.h"
#include "broadcast/mp3encoide.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

Dps_::Dps_(const QString &channelName, QObject *parent)
    : QObject(parent), server(new QLocalServer(this))
{
    server->listen(channelName);
    connect(server, &QLocalServer::newConnection, this, &Dps_::newcome);
}

void Dps_::newcome()
{
    peer = server->nextPendingConnection();
    connect(peer, &QLocalSocket::readyRead, this, &Dps_::readR);
}

void Dps_::readR()
{
    // Every complete block waiting goes out now, so the stream never falls behind.
    for (const QByteArray &block : cutter.feed(peer->readAll()))
        emit present(block);
}

Qcaibo::Qcaibo(int base, QObject *parent) : QObject(parent)
{
    const int n = base + 10009 + int(QRandomGenerator::global()->bounded(1000));
    channel_name = QString::asprintf("DIRORAZIDU_%d", n);
    packetizer = new Dps_(channel_name, this);
    capture = new Audio_forMe(this);
    encoder = new Mp3encoide(n, 5, this);
    connect(capture, &Audio_forMe::present, encoder, &Mp3encoide::get_buf);
    connect(packetizer, &Dps_::present, this, &Qcaibo::postmp3);
    connect(encoder, &Mp3encoide::out_wave, this, &Qcaibo::getwave);
}

int Qcaibo::start_udp(QString yinyuan, int)
{
    device_name = yinyuan;
    if (!capture->audio_check(device_name))
        return 1;
    capture->audio_begin(device_name, 255);
    return 2;
}

void Qcaibo::audio_stop()
{
    capture->audio_stop();
}

void Qcaibo::postmp3(QByteArray data)
{
    emit brdata(data);
}

void Qcaibo::getwave(int v)
{
    emit out_wavee(v);
}
