#pragma once

#include "broadcast/linkhealth.h"
#include "broadcast/streamframing.h"

#include <QAbstractSocket>
#include <QObject>

class LinkBounds;
class QTcpSocket;
class Qcaibo;

// The live stream link to the device's VUZIV service: connects, builds a pipeline once the
// connection is up and writes every block to the socket. Reads nothing. It keeps the bounds
// of every stream link (LinkBounds); hitting one ends it as a failure.
class lumora_fucking : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 STREAM_PORT = 23021;
    // Beyond the socket's codes: the input was lost and did not come back in time.
    static constexpr int NoInputStatus = 7;

    explicit lumora_fucking(QObject *parent = nullptr);
    void link_start(const QString &host, quint16 port, const QString &deviceName);
    void link_stop();
    // The link's figures; it never reconnects.
    LinkHealth health() const;

signals:
    void status(int info);
    void out_wave(int i);

public slots:
    void connected();
    void back_data(QByteArray data);
    void disconnected();
    void error(QAbstractSocket::SocketError er);
    void out_wavee(int i);

private:
    void changeState(LinkState s, const QString &why = QString());
    void endHere(int code, const QString &why);
    void noteInput(bool lost);

    QTcpSocket *socket;
    LinkBounds *bounds;
    JoinCutter join;
    bool noInput = false;
    Qcaibo *pipeline = nullptr;
    QString device_name;
    bool running = false;
    QString host;
    LinkState state = LinkState::Connecting;
    QString reason;
    qint64 written = 0; // handed to the socket
    HealthLog *log;
};
