#include "simdevice.h"

#include <QTextStream>

SimDevice::SimDevice(const QString &address, const QString &storageDir, WorkerPool &workers)
    : addr(address), deviceState(storageDir), front(deviceState, stream, storageDir, workers)
{
}

SimDevice::~SimDevice()
{
    stop();
}

bool SimDevice::start(int httpPort)
{
    if (!stream.listen(addr, 23021))
        QTextStream(stderr) << "cannot listen on " << addr << ":23021\n";
    if (!front.bind(addr, httpPort))
        return false;
    serving = std::thread([this] { front.run(); });
    return true;
}

void SimDevice::stop()
{
    if (!serving.joinable())
        return;
    front.stop();
    serving.join();
}
