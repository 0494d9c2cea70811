#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSocketNotifier>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A pseudo terminal standing in for the relay board: the program opens the slave side as its
// serial port; the test reads what arrives on the master side, with arrival times.
class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = QString::fromLocal8Bit(name);
        clock.start();
        notifier = new QSocketNotifier(master, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [this] { drain(); });
    }
    ~Pty()
    {
        delete notifier;
        ::close(master);
        ::close(slave);
    }
    // Closes the board's side, as when it is unplugged.
    void hangUp()
    {
        delete notifier;
        notifier = nullptr;
        ::close(master);
        master = -1;
    }
    void drain()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            pending.append(buf, int(n));
        }
        while (pending.size() >= 10) {
            frames.append({clock.elapsed(), pending.left(10)});
            pending.remove(0, 10);
        }
    }
    QList<QByteArray> frameBytes() const
    {
        QList<QByteArray> out;
        for (const auto &f : frames)
            out << f.second;
        return out;
    }

    QString path;
    QList<QPair<qint64, QByteArray>> frames; // ms since the pty was made, frame
    QElapsedTimer clock;

private:
    int master = -1;
    int slave = -1;
    QByteArray pending;
    QSocketNotifier *notifier = nullptr;
};
