#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the requests to end the program from outside (SIGTERM, SIGINT and SIGHUP: a logout,
// a service stop, Ctrl+C; on Windows a console close or Ctrl+C) into a signal delivered by the
// event loop, so the program ends in order instead of being cut off. One at a time; the
// previous handling comes back when it is destroyed.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void readPending();
    QSocketNotifier *notifier = nullptr;
};
