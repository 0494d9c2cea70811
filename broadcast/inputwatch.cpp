#include "broadcast/inputwatch.h"

#include "app/logging.h"

#include <QAudioDeviceInfo>
#include <QtConcurrent>

#ifdef Q_OS_LINUX
#include "broadcast/pulsesourceevents.h"
#endif

InputWatch::InputWatch(QObject *parent) : QObject(parent), latest(listInputs())
{
    connect(&reading, &QFutureWatcher<QStringList>::finished, this, &InputWatch::take);
    poll.setInterval(1000);
    connect(&poll, &QTimer::timeout, this, &InputWatch::refresh);
#ifdef Q_OS_LINUX
    // Reported on PulseAudio's thread; acted on in this one.
    events = new PulseSourceEvents(
        [this] { QMetaObject::invokeMethod(this, &InputWatch::refresh, Qt::QueuedConnection); },
        [this] {
            QMetaObject::invokeMethod(this, &InputWatch::pollInstead, Qt::QueuedConnection);
        });
#else
    poll.start();
#endif
}

InputWatch::~InputWatch()
{
#ifdef Q_OS_LINUX
    delete events; // no more reports from here on
#endif
    reading.waitForFinished();
}

QStringList InputWatch::listInputs()
{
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
    if (reading.isRunning()) {
        again = true;
        return;
    }
    reading.setFuture(QtConcurrent::run(&InputWatch::listInputs));
}

void InputWatch::pollInstead()
{
    if (poll.isActive())
        return;
    qCDebug(lcBroadcast)
        << "no word from the audio server about its inputs; reading them every second";
    poll.start();
}

void InputWatch::take()
{
    latest = reading.result();
    if (again) {
        again = false;
        refresh();
    }
}
