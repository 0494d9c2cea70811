#pragma once

#include "broadcast/streamframing.h"

#include <QAudioBuffer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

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
    // Where the first MP3 frame header lies in the block present() carries now; -1 for none.
    int frameAt() const { return frame_at; }

signals:
    void present(QByteArray data);

public slots:
    void newcome();
    void readR();

private:
    QLocalServer *server;
    QLocalSocket *peer = nullptr;
    FramedCutter cutter;
    int frame_at = -1;
};

// One broadcast pipeline: capture -> live MP3 encoder -> local channel -> 1440-byte blocks.
// A capture that cannot start or ends on its own is tried again on the same input every
// second; after InputGraceMs without it the pipeline gives up.
class Qcaibo : public QObject
{
    Q_OBJECT
public:
    static constexpr int InputGraceMs = 10000;
    static constexpr int ReopenMs = 1000;

    Qcaibo(int base, QObject *parent = nullptr);

    // The source of r in the channel number base + 10009 + r mod 1000; replaceable so tests
    // can make names collide.
    using ChannelDraw = std::function<quint32()>;
    static void setChannelDraw(ChannelDraw draw);
    // Empty when no name of its own could be had: the pipeline then emits no blocks.
    QString channelName() const { return channel_name; }
    // While brdata() is delivered: where its block's first MP3 frame header lies (-1: none),
    // so that a connection's stream can start at one.
    int frameStart() const { return packetizer->frameAt(); }

    bool hasInput() const { return !reopen.isActive() && !gaveUp; }

signals:
    void brdata(QByteArray data);
    void out_wavee(int i);
    // The input is lost (no sound goes out) / back again / not back within InputGraceMs.
    void inputLost();
    void inputBack();
    void inputGone();

public slots:
    int start_udp(QString yinyuan, int bt);
    void audio_stop();
    void postmp3(QByteArray data);
    void getwave(int v);

private:
    void captureLost();
    void tryInput();

    static ChannelDraw draw;
    QString channel_name;
    Dps_ *packetizer;
    Audio_forMe *capture;
    Mp3encoide *encoder;
    QString device_name;
    QTimer reopen;
    QElapsedTimer lostFor;
    bool gaveUp = false;
};
