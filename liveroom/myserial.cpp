#include "liveroom/myserial.h"

#include "deviceapi/logging.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>

namespace
{

QString systemLocation(const QString &portName)
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &p : ports)
        if (p.portName() == portName)
            return p.systemLocation();
    return QString();
}

} // namespace

myserial::PortLookup myserial::lookup = systemLocation;

// How long letting go of a board waits for the all-open frame to leave.
constexpr int ReleaseWaitMs = 1000;

myserial::myserial(QObject *parent) : QThread(parent), port(new QSerialPort(this))
{
    connect(port, &QSerialPort::errorOccurred, this, &myserial::onPortError);
    // The board's replies are not used; reading them keeps the input buffer from growing.
    connect(port, &QSerialPort::readyRead, this, [this] { port->clear(QSerialPort::Input); });
    connect(port, &QSerialPort::bytesWritten, this, &myserial::writeDue);
}

void myserial::setPortLookup(PortLookup l)
{
    lookup = l ? l : PortLookup(systemLocation);
}

bool myserial::init_sar(QString devname)
{
    if (is_open)
        closeOpened();
    const QString location = lookup(devname);
    if (location.isEmpty())
        return false;
    port->setPortName(location);
    if (!port->open(QIODevice::ReadWrite))
        return false;
    port->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    is_open = true;
    ++openings;
    // The board may hold whatever it was last sent: bring it to the stored states at once.
    write_data();
    return true;
}

void myserial::disconnect_sar()
{
    if (is_open)
        closeOpened();
}

void myserial::closeOpened()
{
    // A board left alone keeps its relays as they are: open them all before letting go. Frames
    // still waiting would go out before that one or hold it back until the close cuts it off,
    // so they are dropped first. The stored states stay and go out again when a port is opened.
    is_open = false;
    frame_due = false;
    port->clear(QSerialPort::Output);
    writeFrame(relayFrame(RelayStates{}));
    const QDeadlineTimer deadline(ReleaseWaitMs);
    while (port->bytesToWrite() > 0 && !deadline.hasExpired())
        if (!port->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    if (port->bytesToWrite() > 0)
        qCDebug(lcLiveRoom) << "relay board" << port->portName()
                            << "did not take the all-open frame:" << port->errorString();
    port->close();
}

void myserial::onPortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
        // Handled from the event loop, as the port is still inside its own notification; by
        // then another port may have been opened, which is not the one lost.
        if (is_open)
            QMetaObject::invokeMethod(
                this, [this, opening = openings] { markLost(opening); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void myserial::markLost(quint64 opening)
{
    if (!is_open || opening != openings)
        return;
    const QString why = port->portName() + QStringLiteral(" ") + port->errorString();
    qCDebug(lcLiveRoom) << "relay board lost:" << why;
    closeOpened(); // should the board still listen, its relays open
    emit portLost(why);
}

void myserial::writeFrame(const QByteArray &frame)
{
    if (port->write(frame) != frame.size())
        onPortError(QSerialPort::WriteError);
    emit frameWritten(frame);
}

bool myserial::do_line(int index, bool v)
{
    if (index < 0 || index > 31)
        return false;
    line_state[size_t(index)] = v;
    return write_data();
}

bool myserial::write_data()
{
    if (!is_open)
        return false;
    // A board that stops taking frames (a stuck adapter) would otherwise get every stale frame
    // in turn once it takes them again, its relays following long after the program's timing.
    if (port->bytesToWrite() > 0)
        frame_due = true;
    else
        writeFrame(relayFrame(line_state));
    return true;
}

void myserial::writeDue()
{
    if (!frame_due || !is_open || port->bytesToWrite() > 0)
        return;
    frame_due = false;
    writeFrame(relayFrame(line_state));
}

void myserial::releaseAll()
{
    line_state.fill(false);
    disconnect_sar();
}
