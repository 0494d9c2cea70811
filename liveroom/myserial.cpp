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
        port->close();
    is_open = false;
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
    return true;
}

void myserial::disconnect_sar()
{
    port->close();
    is_open = false;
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
    port->write(relayFrame(line_state));
    return true;
}

void myserial::releaseAll()
{
    line_state.fill(false);
    if (!is_open)
        return;
    write_data();
    port->waitForBytesWritten(500);
    disconnect_sar();
}
