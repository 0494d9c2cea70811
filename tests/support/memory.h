#pragma once

#include <QFile>

// A figure of this process's /proc/self/status in kB: "VmRSS" (resident now) or "VmHWM"
// (the peak); -1 where there is no such file.
inline long statusKb(const QByteArray &key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}
