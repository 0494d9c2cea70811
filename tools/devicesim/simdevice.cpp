/*
 * Starts a device's stream service and HTTP front, then registers the front's listening socket
 * with the event front, in that order because the socket must be bound first.
 */
#include "simdevice.h"

#include "eventfront.h"

#include <QTextStream>

SimDevice::SimDevice(const QString &address, const QString &storageDir, WorkerPool &workers)
    : addr(address), deviceState(storageDir), front(deviceState, stream, storageDir, workers)
{
}

SimDevice::~SimDevice()
{
    stop();
}

bool SimDevice::start(int httpPort, EventFront &events)
{
    if (!stream.listen(addr, 23021))
        QTextStream(stderr) << "cannot listen on " << addr << ":23021\n";
    if (!front.bind(addr, httpPort))
        return false;
    events.add(front.listeningSocket(), &front);
    serving = true;
    return true;
}

void SimDevice::stop()
{
    // Lets the destructor follow an explicit stop() harmlessly.
    if (!serving)
        return;
    serving = false;
    front.stop();
}
