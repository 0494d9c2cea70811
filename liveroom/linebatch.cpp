/*
 * Collects text lines and emits them as one batch 250 ms after the first.
 */
#include "liveroom/linebatch.h"

LineBatch::LineBatch(QObject *parent) : QObject(parent)
{
    timer.setSingleShot(true);
    timer.setInterval(IntervalMs);
    connect(&timer, &QTimer::timeout, this, &LineBatch::hand);
}

void LineBatch::add(const QString &line)
{
    lines.append(line);
    if (lines.size() > MostLines) {
        lines.removeFirst();
        ++skipped;
    }
    if (!timer.isActive())
        timer.start();
}

void LineBatch::hand()
{
    // Emptied before the signal, so lines a receiver adds start the next batch.
    const QStringList out = lines;
    const int earlier = skipped;
    lines.clear();
    skipped = 0;
    emit batch(out, earlier);
}
