#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class HostResolver;

// The devices a broadcast goes to, each once however it is written ("localhost" and
// "127.0.0.1", "::ffff:10.0.0.5" and "10.0.0.5"): names resolved once, when the broadcast
// starts, and every address compared in its canonical form at the stream port. A name the
// system has not answered within the connect bound is kept as written: its link then meets
// the bound of its own, rather than the whole broadcast waiting on the lookup.
class CastDevices : public QObject
{
    Q_OBJECT
public:
    explicit CastDevices(QObject *parent = nullptr);
    // Once; distinct() follows from the event loop.
    void sort(const QStringList &hosts, quint16 streamPort);

signals:
    // The hosts, in their order, without those that are an earlier one's device.
    void distinct(const QStringList &hosts);

private:
    void finish();

    HostResolver *resolver;
    QTimer limit;
    QStringList given;
    bool finished = false;
};

// The form a host is compared by without a lookup: its canonical address at the port, or the
// name as written (in lower case).
QString hostKey(const QString &host, quint16 port);
