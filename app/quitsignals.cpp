/*
 * Carries a quit request from a signal handler or console callback into the event loop, where
 * quitRequested is emitted. On Unix a byte through a socket pair wakes a notifier; on Windows a
 * queued call does it. The state is global to the process, so only one object may exist at a time.
 */
#include "app/quitsignals.h"

#include "deviceapi/logging.h"

#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <QMetaObject>
#include <QThread>
#include <windows.h>
#else
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace
{

#ifdef Q_OS_WIN
QuitSignals *instance = nullptr;

// Windows calls this on a thread of its own, hence the queued call.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    if (!instance)
        return FALSE;
    QMetaObject::invokeMethod(
        instance, [type] { emit instance->quitRequested(int(type)); }, Qt::QueuedConnection);
    // Windows ends the process when this returns after a console close: give the event loop
    // time to open the relays and close the ports.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        QThread::msleep(2000);
    return TRUE;
}
#else
const int handled[] = {SIGTERM, SIGINT, SIGHUP};
int pipeEnds[2] = {-1, -1};
struct sigaction previous[3];

// Async-signal-safe: one byte with the signal number into the pipe, nothing else.
void onSignal(int number)
{
    const char byte = char(number);
    const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    (void)written;
}
#endif

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_WIN
    instance = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        qCDebug(lcApp) << "no quit signal pipe; signals end the program at once";
        return;
    }
    // The reader is in place before the handlers are installed. If the pair failed, notifier stays
    // null and the destructor has nothing to undo.
    notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(handled[i], &action, &previous[i]);
#endif
}

QuitSignals::~QuitSignals()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    instance = nullptr;
#else
    if (!notifier)
        return;
    // Handlers go back first, so onSignal cannot write to a closed descriptor.
    for (int i = 0; i < 3; ++i)
        ::sigaction(handled[i], &previous[i], nullptr);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
#endif
}

void QuitSignals::readPending()
{
#ifndef Q_OS_WIN
    char byte = 0;
    // One byte per activation; the notifier fires again while more wait. SIGTERM arrives as 15.
    if (::read(pipeEnds[1], &byte, 1) == 1) {
        qCDebug(lcApp) << "quit on signal" << int(byte);
        emit quitRequested(int(byte));
    }
#endif
}
