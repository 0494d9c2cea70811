#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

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
        delete slowTimer;
        delete notifier;
        ::close(master);
        ::close(slave);
    }
    // Closes the board's side, as when it is unplugged.
    void hangUp()
    {
        delete slowTimer;
        slowTimer = nullptr;
        delete notifier;
        notifier = nullptr;
        ::close(master);
        master = -1;
    }
    // A board that takes `bytes` every 10 ms (115 at 115200 baud) instead of all at once.
    void readSlowly(int bytes)
    {
        delete notifier;
        notifier = nullptr;
        slowTimer = new QTimer;
        QObject::connect(slowTimer, &QTimer::timeout, [this, bytes] { drain(bytes); });
        slowTimer->start(10);
    }
    // A board that takes nothing (a stuck adapter) until drain() is called.
    void stopReading()
    {
        delete notifier;
        notifier = nullptr;
    }
    void drain(int most = 1 << 30)
    {
        char buf[4096];
        while (most > 0) {
            const ssize_t n = ::read(master, buf, size_t(qMin<int>(most, int(sizeof buf))));
            if (n <= 0)
                break;
            pending.append(buf, int(n));
            most -= int(n);
        }
        // As a board would, a frame starts at its 0x80: bytes of a frame cut short are skipped.
        for (;;) {
            const int start = pending.indexOf(char(0x80));
            if (start < 0) {
                pending.clear();
                break;
            }
            pending.remove(0, start);
            const int next = pending.indexOf(char(0x80), 1);
            if (next > 0 && next < 10) {
                pending.remove(0, next);
                continue;
            }
            if (pending.size() < 10)
                break;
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
    QTimer *slowTimer = nullptr;
};
