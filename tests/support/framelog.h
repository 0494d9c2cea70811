#pragma once

#include "liveroom/myserial.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>

// The frames a relay port writes, timed when the program writes them: closure lengths taken
// here are free of a pty reader's late or batched reads on a busy machine.
class FrameLog
{
public:
    explicit FrameLog(myserial *port)
    {
        clock.start();
        QObject::connect(port, &myserial::frameWritten, &context, [this](const QByteArray &f) {
            frames.append({clock.elapsed(), f});
        });
    }

    // Times (ms since the first change) at which channel td's bit changed.
    QList<QPair<qint64, bool>> edges(int td) const
    {
        QList<QPair<qint64, bool>> out;
        bool state = false;
        for (const auto &f : frames) {
            const bool now = (f.second[6 - td / 4] & (0x08 >> (td % 4))) != 0;
            if (now != state || out.isEmpty()) {
                out.append({f.first, now});
                state = now;
            }
        }
        if (!out.isEmpty()) {
            const qint64 start = out.first().first;
            for (auto &e : out)
                e.first -= start;
        }
        return out;
    }

    QList<QPair<qint64, QByteArray>> frames; // ms since the log was made, frame

private:
    QElapsedTimer clock;
    QObject context; // ends the connection with the log
};
