#pragma once

#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// What the allocator has handed out and not yet been given back, in kB (-1 where unknown). Unlike
// resident memory, this leaves out freed memory the allocator keeps for later use.
inline long heapInUseKb()
{
#if defined(__GLIBC__)
    return long(mallinfo2().uordblks / 1024);
#else
    return -1;
#endif
}
