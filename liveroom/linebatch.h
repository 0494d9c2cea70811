#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Lines for the work log that a hostile feed can make by the thousand (gifts not in the
// catalogue, gifts dropped from the queue): gathered and handed on a few times a second, the
// latest ones only, so that writing them never holds the window's thread (and with it the
// relays' timing) for long.
class LineBatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 250;
    static constexpr int MostLines = 20; // kept for each batch, the latest

    explicit LineBatch(QObject *parent = nullptr);
    void add(const QString &line);

signals:
    // The latest lines since the last batch, oldest first; `skipped` earlier ones were not kept.
    void batch(const QStringList &lines, int skipped);

private:
    void hand();

    QTimer timer;
    QStringList lines;
    int skipped = 0;
};
