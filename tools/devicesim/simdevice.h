#pragma once

#include "devicestate.h"
#include "httpfront.h"
#include "streamservice.h"

#include <QString>

class EventFront;

// One simulated device on a loopback address of its own: its state and storage folder, its
// stream service (port 23021) and its HTTP front, whose connections the simulator's event
// front takes.
class SimDevice
{
public:
    SimDevice(const QString &address, const QString &storageDir, WorkerPool &workers);
    ~SimDevice();
    SimDevice(const SimDevice &) = delete;
    SimDevice &operator=(const SimDevice &) = delete;

    const QString &address() const { return addr; }
    DeviceState &state() { return deviceState; }
    HttpFront &http() { return front; }
    // Binds the device API to httpPort and has the event front serve it (false when the port
    // cannot be had); a stream service that cannot listen is reported on stderr and left out.
    bool start(int httpPort, EventFront &events);
    // Stops taking requests; those under way end. Also done on destruction.
    void stop();

private:
    QString addr;
    DeviceState deviceState;
    StreamService stream;
    HttpFront front;
    bool serving = false;
};
