#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

class PulseSourceEvents;

// The names of the audio inputs, kept current without ever asking the platform on the calling
// thread: asking takes tens of milliseconds (ALSA reloads its configuration every time), which
// would hold up every timer of the window. The list is read in a worker whenever the audio
// server reports a change of its sources (PulseAudio), or once a second where no such report
// exists; names() hands over the latest one.
class InputWatch : public QObject
{
    Q_OBJECT
public:
    explicit InputWatch(QObject *parent = nullptr);
    ~InputWatch() override;

    // Every input but the default one, in the platform's order. Read once, on this thread,
    // at construction; kept current from then on.
    QStringList names() const { return latest; }
    // Asks the platform now, on the calling thread.
    static QStringList listInputs();

private:
    void refresh();
    void pollInstead();
    void take();

    QStringList latest;
    QFutureWatcher<QStringList> reading;
    bool again = false; // a change was reported while a reading ran
    QTimer poll;
    PulseSourceEvents *events = nullptr;
};
