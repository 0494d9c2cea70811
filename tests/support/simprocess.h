#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// The bundled device simulator, started as a process on its own loopback address for the
// length of a test, and asked over HTTP what it received.
class SimProcess
{
public:
    explicit SimProcess(const QString &address, const QStringList &options = {});
    ~SimProcess();
    bool started() const { return ready; }
    QString address() const { return addr; }
    QString baseUrl() const { return "http://" + addr + ":12080/"; }

    QJsonArray requests() const;
    // The requests to one path, e.g. "/user/list_plant".
    QJsonArray requestsTo(const QString &path) const;
    void clear() const;
    // The plans, tasks and files of a new device (its default plan only), and an empty log.
    void resetDevice() const;
    QJsonObject state() const;
    void setState(const QJsonObject &patch) const;
    // The next reply (or times replies) to path, instead of the device's own; a body in
    // chunks has chunkPauseMs between its pieces.
    void canned(const QString &path, const QByteArray &body, int chunks = 1, int delayMs = 0,
                int times = 1, int status = 200, int truncateTo = -1,
                const QJsonObject &headers = {}, int chunkPauseMs = 30) const;

private:
    QByteArray get(const QString &path) const;
    void post(const QString &path, const QByteArray &json) const;

    QString addr;
    QProcess process;
    bool ready = false;
};

// A request's form parts as (name, UTF-8 value) pairs, in order.
QList<QPair<QString, QString>> partsOf(const QJsonObject &request);
