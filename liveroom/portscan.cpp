/*
 * Lists the serial ports and leaves out the names of busy ones. start() runs now() on a pool
 * thread; the watcher holds that one scan, and its finished signal passes the result on through
 * scanned.
 */
#include "liveroom/portscan.h"

#include <QSerialPortInfo>
#include <QtConcurrent>

namespace
{

bool portBusy(const QSerialPortInfo &port)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return port.isBusy();
#pragma GCC diagnostic pop
}

} // namespace

PortScan::PortScan(QObject *parent) : QObject(parent)
{
    connect(&watcher, &QFutureWatcher<PortList>::finished, this,
            [this] { emit scanned(watcher.result()); });
}

// A scan under way is waited for: it touches nothing of ours.
PortScan::~PortScan()
{
    watcher.waitForFinished();
}

PortList PortScan::now()
{
    PortList list;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // Busy ports count here too: three ports with one in use give present 3 and two names.
    list.present = ports.size();
    for (const QSerialPortInfo &port : ports)
        if (!portBusy(port))
            list.free << port.portName();
    return list;
}

void PortScan::start()
{
    // A request during a running scan is dropped, not queued.
    if (watcher.isRunning())
        return;
    watcher.setFuture(QtConcurrent::run(&PortScan::now));
}
