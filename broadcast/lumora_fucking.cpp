#include "broadcast/lumora_fucking.h"

#include "broadcast/qcaibo.h"
#include "deviceapi/logging.h"

#include <QTcpSocket>

lumora_fucking::lumora_fucking(QObject *parent)
    : QObject(parent), socket(new QTcpSocket(this)),
      log(new HealthLog([this] { return QList<LinkHealth>{health()}; }, this))
{
    connect(socket, &QTcpSocket::connected, this, &lumora_fucking::connected);
    connect(socket, &QTcpSocket::disconnected, this, &lumora_fucking::disconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &lumora_fucking::error);
}

void lumora_fucking::link_start(const QString &host, quint16 port, const QString &deviceName)
{
    device_name = deviceName;
    this->host = host;
    socket->connectToHost(host, port, QIODevice::ReadWrite); // an address or a name
}

void lumora_fucking::link_stop()
{
    if (!running)
        return;
    socket->disconnectFromHost();
    socket->close();
    disconnect(pipeline, &Qcaibo::brdata, this, &lumora_fucking::back_data);
    pipeline->audio_stop();
}

void lumora_fucking::connected()
{
    pipeline = new Qcaibo(123, this);
    connect(pipeline, &Qcaibo::brdata, this, &lumora_fucking::back_data);
    connect(pipeline, &Qcaibo::out_wavee, this, &lumora_fucking::out_wavee);
    pipeline->start_udp(device_name, 128);
    running = true;
    changeState(LinkState::Connected);
    emit status(0);
}

void lumora_fucking::back_data(QByteArray data)
{
    if (!socket->isWritable())
        return;
    socket->write(data);
    written += data.size();
    qCDebug(lcBroadcast) << data.size();
}

void lumora_fucking::disconnected()
{
    if (!running)
        return;
    disconnect(pipeline, &Qcaibo::brdata, this, &lumora_fucking::back_data);
    pipeline->audio_stop();
    if (state != LinkState::Failed)
        changeState(LinkState::Failed, QStringLiteral("连接已断开"));
    emit status(1);
}

void lumora_fucking::error(QAbstractSocket::SocketError er)
{
    qCDebug(lcBroadcast) << er;
    changeState(LinkState::Failed, failureReason(er, socket->errorString()));
    switch (er) {
    case QAbstractSocket::HostNotFoundError:
        emit status(3);
        break;
    case QAbstractSocket::SocketTimeoutError:
        emit status(4);
        break;
    case QAbstractSocket::ConnectionRefusedError:
        emit status(5);
        break;
    case QAbstractSocket::RemoteHostClosedError:
        emit status(6);
        break;
    default:
        socket->close();
        emit status(2);
    }
}

void lumora_fucking::out_wavee(int i)
{
    emit out_wave(i);
}

void lumora_fucking::changeState(LinkState s, const QString &why)
{
    state = s;
    reason = why;
    log->changed(health());
}

LinkHealth lumora_fucking::health() const
{
    LinkHealth h;
    h.host = host;
    h.state = state;
    h.reason = reason;
    h.queued = socket->bytesToWrite();
    h.sent = written - h.queued;
    return h;
}
