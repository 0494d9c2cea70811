#pragma once

#include "broadcast/linkhealth.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class CastLink;
class HealthLog;
class Qcaibo;

// A broadcast to several devices at once: one capture, one encoder, one framing, and a link
// to each device that gets the same blocks. A device that fails is retried on its own while
// the others go on; the broadcast ends when no link is left up.
class GroupCast : public QObject
{
    Q_OBJECT
public:
    // How long the capture waits, once a link is up, for the others' first attempts, so that
    // every device that answers at once hears the broadcast from its first block.
    static constexpr int GatherMs = 1000;

    explicit GroupCast(QObject *parent = nullptr);
    ~GroupCast() override;
    // A link to each host's stream port; the capture of the input follows.
    void start(const QStringList &hosts, const QString &input, quint16 port);
    void stop();
    QList<LinkHealth> health() const;

signals:
    // The capture runs and at least one link is up.
    void live();
    // Every link failed since the last one was up: the broadcast is over.
    void ended();
    // The input was lost and did not come back in time: the broadcast is over.
    void inputEnded();
    void level(int value);
    void linkChanged(const LinkHealth &row);
    // One block handed to every link that is up: nanoseconds from the start of the first
    // write to the end of the last.
    void fannedOut(qint64 spreadNs);

private:
    void noteChange(CastLink *link, const LinkHealth &row);
    void noteInput(bool lost);
    void endWith(void (GroupCast::*signal)());
    void startCapture();
    void fanOut(const QByteArray &block);
    bool anyUp() const;

    QList<CastLink *> links;
    HealthLog *log;
    QTimer gather;
    Qcaibo *pipeline = nullptr;
    QString input;
    QSet<CastLink *> failedWhileDown;
    bool running = false;
    bool noInput = false;
};
