#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// One simulated device, asked over HTTP (its /sim/ endpoints) what it received and told
// what to hold and answer.
class SimControl
{
public:
    explicit SimControl(const QString &address) : addr(address) {}
    QString address() const { return addr; }
    QString baseUrl() const { return "http://" + addr + ":12080/"; }

    QJsonArray requests() const;
    // The requests to one path, e.g. "/user/list_plant".
    QJsonArray requestsTo(const QString &path) const;
    void clear() const;
    // The plan every new device holds.
    static QJsonObject defaultPlan();
    // The plans, tasks and files of a new device (its default plan only), and an empty log.
    void resetDevice() const;
    QJsonObject state() const;
    void setState(const QJsonObject &patch) const;
    // The next reply (or times replies) to path, instead of the device's own; a body in
    // chunks has chunkPauseMs between its pieces.
    void canned(const QString &path, const QByteArray &body, int chunks = 1, int delayMs = 0,
                int times = 1, int status = 200, int truncateTo = -1,
                const QJsonObject &headers = {}, int chunkPauseMs = 30) const;

    // What the stream service received: {bytes, open, connections, last (base64), ...};
    // countsOnly leaves the stream's bytes out. Empty when the simulator does not answer.
    QJsonObject stream(bool countsOnly = false) const;
    // How the stream service behaves: {"refuse": true}, {"stopReading": true}, ...
    void configureStream(const QJsonObject &settings) const;

private:
    QByteArray get(const QString &path) const;
    void post(const QString &path, const QByteArray &json) const;

    QString addr;
};

// The bundled device simulator, started as a process on its own loopback address for the
// length of a test.
class SimProcess : public SimControl
{
public:
    explicit SimProcess(const QString &address, const QStringList &options = {});
    ~SimProcess();
    bool started() const { return ready; }

private:
    QProcess process;
    bool ready = false;
};

// One simulator process serving a fleet: an independent device on each address of a list
// as "--addresses" takes it ("127.0.7.1-127.0.7.3,127.0.7.9").
class SimFleetProcess
{
public:
    // Idle: the simulator gets only processor time nothing else wants, for benchmarks where
    // it stands for devices that do their work on machines of their own.
    enum class Priority { Normal, Idle };
    explicit SimFleetProcess(const QString &addresses, const QStringList &options = {},
                             Priority priority = Priority::Normal);
    ~SimFleetProcess();
    bool started() const { return ready; }
    // What the process said when it did not start (its error message).
    QByteArray output() const { return said; }
    SimControl device(const QString &address) const { return SimControl(address); }

private:
    // Sets the child's priority before it runs the simulator; its threads inherit it.
    class PrioritisedProcess : public QProcess
    {
    public:
        Priority priority = Priority::Normal;

    protected:
        void setupChildProcess() override;
    };
    PrioritisedProcess process;
    QByteArray said;
    bool ready = false;
};

// A request's form parts as (name, UTF-8 value) pairs, in order.
QList<QPair<QString, QString>> partsOf(const QJsonObject &request);
