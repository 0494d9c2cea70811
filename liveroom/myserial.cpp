#include "liveroom/myserial.h"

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

myserial::myserial(QObject *parent) : QThread(parent), port(new QSerialPort(this)) {}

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
    // A board left alone keeps its relays as they are: open them all before letting go. The
    // stored states stay and go out again when a port is opened.
    writeFrame(relayFrame(RelayStates{}));
    port->flush();
    if (port->bytesToWrite() > 0)
        port->waitForBytesWritten(500);
    port->close();
    is_open = false;
}

void myserial::writeFrame(const QByteArray &frame)
{
    port->write(frame);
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
    writeFrame(relayFrame(line_state));
    return true;
}

void myserial::releaseAll()
{
    line_state.fill(false);
    disconnect_sar();
}
