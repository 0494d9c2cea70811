#include "broadcast/inputwatch.h"

#include "deviceapi/logging.h"

#ifdef Q_OS_LINUX

#include "broadcast/pulsesources.h"

// The audio server's own client is the only one in the program: the platform's audio plugins,
// which keep a connection of their own and end it unsafely at exit, are never loaded here.
InputWatch::InputWatch(QObject *parent) : QObject(parent)
{
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, [this] {
        if (!sources)
            connectServer();
    });
    connectServer();
    if (const auto first = sources->firstList(2000))
        latest = *first;
    else
        serverLost();
}

InputWatch::~InputWatch() = default; // the server's thread ends with `sources`

void InputWatch::connectServer()
{
    // Reported on libpulse's thread; acted on in this one.
    sources = std::make_unique<PulseSources>(
        [this](const QStringList &names) {
            QMetaObject::invokeMethod(
                this,
                [this, names] {
                    latest = names;
                    told = false;
                    timer.stop();
                },
                Qt::QueuedConnection);
        },
        [this] { QMetaObject::invokeMethod(this, &InputWatch::serverLost, Qt::QueuedConnection); });
}

void InputWatch::serverLost()
{
    sources.reset();
    latest.clear();
    if (!told)
        qCDebug(lcBroadcast) << "the audio server cannot be reached; trying again every second";
    told = true;
    timer.start();
}

#else

#include <QAudioDeviceInfo>
#include <QMutex>
#include <QtConcurrent>

InputWatch::InputWatch(QObject *parent) : QObject(parent), latest(listInputs())
{
    connect(&reading, &QFutureWatcher<QStringList>::finished, this,
            [this] { latest = reading.result(); });
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &InputWatch::refresh);
    timer.start();
}

InputWatch::~InputWatch()
{
    reading.waitForFinished();
}

// The platform's device list is not documented as safe from two threads: one at a time.
QStringList InputWatch::listInputs()
{
    static QMutex one;
    QMutexLocker locker(&one);
    const QAudioDeviceInfo fallback = QAudioDeviceInfo::defaultInputDevice();
    QStringList names;
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    for (const QAudioDeviceInfo &d : devices)
        if (!(d == fallback))
            names << d.deviceName();
    return names;
}

void InputWatch::refresh()
{
    if (!reading.isRunning())
        reading.setFuture(QtConcurrent::run(&InputWatch::listInputs));
}

#endif
