/*
 * Carries one live MP3 stream to a device over TCP and keeps that link's figures. link_start()
 * only opens the socket; connected() builds the pipeline, whose blocks then reach back_data() and
 * go out. The link ends through link_stop(), disconnected(), error() or endHere(), and `running`
 * and `state` decide which of them still has something to report. Changes of state go through
 * changeState(), which also logs them.
 */
#include "broadcast/lumora_fucking.h"

#include "broadcast/linkbounds.h"
#include "broadcast/qcaibo.h"
#include "deviceapi/logging.h"

#include <QTcpSocket>

lumora_fucking::lumora_fucking(QObject *parent)
    : QObject(parent), socket(new QTcpSocket(this)), bounds(new LinkBounds(socket, this)),
      log(new HealthLog([this] { return QList<LinkHealth>{health()}; }, this))
{
    connect(socket, &QTcpSocket::connected, this, &lumora_fucking::connected);
    connect(socket, &QTcpSocket::disconnected, this, &lumora_fucking::disconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &lumora_fucking::error);
    connect(bounds, &LinkBounds::connectTimedOut, this,
            [this] { endHere(4, QStringLiteral("连接超时")); });
}

void lumora_fucking::link_start(const QString &host, quint16 port, const QString &deviceName)
{
    device_name = deviceName;
    this->host = host;
    bounds->connecting();
    socket->connectToHost(host, port, QIODevice::ReadWrite); // an address or a name
}

// At once: what the socket and the system still hold never reaches the device.
void lumora_fucking::link_stop()
{
    if (!running)
        return;
    running = false; // the end of the connection that follows is no failure
    // Cut before the capture stops: blocks still on their way through the local channel would
    // otherwise go on calling back_data().
    disconnect(pipeline, &Qcaibo::brdata, this, &lumora_fucking::back_data);
    bounds->reset();
    pipeline->audio_stop();
}

void lumora_fucking::connected()
{
    bounds->connected();
    pipeline = new Qcaibo(123, this);
    connect(pipeline, &Qcaibo::brdata, this, &lumora_fucking::back_data);
    connect(pipeline, &Qcaibo::out_wavee, this, &lumora_fucking::out_wavee);
    connect(pipeline, &Qcaibo::inputLost, this, [this] { noteInput(true); });
    connect(pipeline, &Qcaibo::inputBack, this, [this] { noteInput(false); });
    connect(pipeline, &Qcaibo::inputGone, this,
            [this] { endHere(NoInputStatus, QStringLiteral("无音源")); });
    // Last, after the connects: a capture that cannot begin makes start_udp() emit inputLost
    // before it returns, and noteInput() has to be listening by then.
    pipeline->start_udp(device_name, 128);
    running = true;
    changeState(LinkState::Connected);
    emit status(0);
}

void lumora_fucking::back_data(QByteArray data)
{
    if (!socket->isWritable())
        return;
    // frameStart() describes only the block being delivered now, so it is read within this call.
    // Until a block with a frame header has come, feed() returns nothing and nothing is written.
    for (const QByteArray &block : join.feed(data, pipeline->frameStart())) {
        socket->write(block);
        written += block.size();
        qCDebug(lcBroadcast) << block.size();
    }
    if (!bounds->keepingUp())
        endHere(2, QStringLiteral("发送跟不上"));
}

void lumora_fucking::disconnected()
{
    // link_stop() and endHere() clear `running` before they reset the connection, so the end they
    // cause themselves is not reported a second time.
    if (!running)
        return;
    disconnect(pipeline, &Qcaibo::brdata, this, &lumora_fucking::back_data);
    pipeline->audio_stop();
    // An error() that came first has already stored a more exact reason, which is kept.
    if (state != LinkState::Failed)
        changeState(LinkState::Failed, QStringLiteral("连接已断开"));
    emit status(1);
}

void lumora_fucking::error(QAbstractSocket::SocketError er)
{
    if (state == LinkState::Failed)
        return; // ended here already; the socket's last words are no news
    qCDebug(lcBroadcast) << er;
    // Set before status() is emitted, so a receiver that asks health() finds the failure and its
    // reason.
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

// A bound hit, or the input gone: the link ends at once, reported as a failure of that code
// (the socket's own reports of its end are then no news).
void lumora_fucking::endHere(int code, const QString &why)
{
    // A connect timeout can come before any pipeline has been built.
    if (pipeline) {
        disconnect(pipeline, &Qcaibo::brdata, this, &lumora_fucking::back_data);
        pipeline->audio_stop();
    }
    running = false;
    written -= bounds->unacknowledged(); // what the reset drops never arrives
    changeState(LinkState::Failed, why);
    bounds->reset();
    emit status(code);
}

// Leaves `state` alone: the connection itself holds while the input is away, so only the flag
// changes and a row is logged at once.
void lumora_fucking::noteInput(bool lost)
{
    noInput = lost;
    log->changed(health());
}

void lumora_fucking::out_wavee(int i)
{
    emit out_wave(i);
}

void lumora_fucking::changeState(LinkState s, const QString &why)
{
    // State and reason are replaced together, so no reason outlives the state it explains; the row
    // is logged after both.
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
    h.noInput = noInput;
    h.queued = bounds->unacknowledged();
    // With 14400 bytes written and 4000 of them unacknowledged, 10400 count as sent, and lagMs()
    // gives 250.
    h.sent = written - h.queued;
    return h;
}
