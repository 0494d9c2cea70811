#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

// The serial ports of this machine: how many there are, and the names of those not in use.
struct PortList {
    int present = 0;
    QStringList free;
};

// Asks the system for its serial ports, which takes tens of milliseconds, on a pool thread:
// the window's thread only receives the answer.
class PortScan : public QObject
{
    Q_OBJECT
public:
    explicit PortScan(QObject *parent = nullptr);
    ~PortScan() override;
    static PortList now();
    // Starts a scan unless one is under way.
    void start();

signals:
    void scanned(const PortList &ports);

private:
    QFutureWatcher<PortList> watcher;
};
