#pragma once

#include "broadcast/streamframing.h"

#include <QAudioBuffer>
#include <QObject>

#include <functional>

class Audio_forMe;
class Mp3encoide;
class QLocalServer;
class QLocalSocket;

// The packetizer: listens on the pipeline's local channel and cuts the MP3 byte stream into
// blocks of 1440 bytes.
class Dps_ : public QObject
{
    Q_OBJECT
public:
    Dps_(const QString &channelName, QObject *parent = nullptr);
    // False when the name was taken: by another program's channel, or by one a crashed run
    // left behind.
    bool isListening() const;

signals:
    void present(QByteArray data);

public slots:
    void newcome();
    void readR();

private:
    QLocalServer *server;
    QLocalSocket *peer = nullptr;
    BlockCutter cutter;
};

// One broadcast pipeline: capture -> live MP3 encoder -> local channel -> 1440-byte blocks.
class Qcaibo : public QObject
{
    Q_OBJECT
public:
    Qcaibo(int base, QObject *parent = nullptr);

    // The source of r in the channel number base + 10009 + r mod 1000; replaceable so tests
    // can make names collide.
    using ChannelDraw = std::function<quint32()>;
    static void setChannelDraw(ChannelDraw draw);
    // Empty when no name of its own could be had: the pipeline then emits no blocks.
    QString channelName() const { return channel_name; }

signals:
    void brdata(QByteArray data);
    void out_wavee(int i);

public slots:
    int start_udp(QString yinyuan, int bt);
    void audio_stop();
    void postmp3(QByteArray data);
    void getwave(int v);

private:
    static ChannelDraw draw;
    QString channel_name;
    Dps_ *packetizer;
    Audio_forMe *capture;
    Mp3encoide *encoder;
    QString device_name;
};
