#pragma once

#include <QMutex>
#include <QObject>

// The process's open files, as device slots shared by the fleet readings and every action: a
// device in flight takes one slot (up to connectionsPerDevice connections), however many
// readers and runners there are, on whatever threads. The readings leave a quarter of the
// slots to actions, so an action never waits behind hundreds of silent devices being read, and
// nobody fails for want of a descriptor another part took.
class DeviceSlots : public QObject
{
    Q_OBJECT
public:
    enum Use { Reading, Action };
    // The process's own, sized on first use from the limit on open files then in force.
    static DeviceSlots &shared();
    explicit DeviceSlots(int total, QObject *parent = nullptr);

    int total() const { return all; }
    int inUse() const;
    // Takes a slot when one is free to that use; thread-safe.
    bool take(Use use);
    // Gives a slot back; freed() follows. Thread-safe.
    void give();

signals:
    // Connect queued: a slot given back inside a finished handler starts nothing inside it.
    void freed();

private:
    mutable QMutex lock;
    int all;
    int taken = 0;
};
