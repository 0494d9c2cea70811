/*
 * Runs the device simulator as a child process and talks to it over HTTP on port 12080. Both
 * process classes start it through one helper, which collects its output until "ready" appears,
 * and stop it through another in their destructors. SimControl keeps only an address: each request
 * uses a client of its own, and the state lives in the simulator. A failed request raises no error
 * here; queries then come back as empty arrays or objects.
 */
#include "simprocess.h"

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

#include <httplib.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

namespace
{

// Starts the simulator and waits for its "ready" (false when it ends or stays silent first);
// *said gets what it printed.
bool startSimulator(QProcess &process, const QStringList &arguments, QByteArray *said)
{
    // Error output is merged in, so that *said also holds the message of a simulator that fails to
    // start.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(LV_DEVICESIM, arguments);
    QElapsedTimer t;
    t.start();
    // Waits at most 30 seconds in slices of 100 ms, so an early exit is noticed soon. Output is
    // gathered in *said rather than tested piece by piece, so a "ready" split over two reads is
    // still found.
    while (t.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        *said += process.readAllStandardOutput();
        if (said->contains("ready"))
            return true;
    }
    *said += process.readAllStandardOutput();
    return false;
}

void endSimulator(QProcess &process)
{
    process.terminate();
    // A simulator that ignores the request to end for 3 seconds is killed; the last wait then
    // collects it before the QProcess is destroyed.
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(1000);
}

} // namespace

SimProcess::SimProcess(const QString &address, const QStringList &options) : SimControl(address)
{
    QByteArray said;
    ready = startSimulator(process, QStringList{"--address", address} + options, &said);
}

SimProcess::~SimProcess()
{
    endSimulator(process);
}

SimFleetProcess::SimFleetProcess(const QString &addresses, const QStringList &options,
                                 Priority priority)
{
    // Set before the start, because setupChildProcess reads it while the child is being launched.
    process.priority = priority;
    ready = startSimulator(process, QStringList{"--addresses", addresses} + options, &said);
}

// QProcess calls this in the child, after the fork and before the simulator's program replaces it,
// so the test's own process keeps its scheduling.
void SimFleetProcess::PrioritisedProcess::setupChildProcess()
{
#ifdef Q_OS_LINUX
    if (priority == Priority::Idle) {
        // SCHED_IDLE takes only a static priority of 0, which the empty braces give; the 0 passed
        // as pid below means the calling process.
        const sched_param none{};
        sched_setscheduler(0, SCHED_IDLE, &none);
    }
#endif
}

SimFleetProcess::~SimFleetProcess()
{
    endSimulator(process);
}

QByteArray SimControl::get(const QString &path) const
{
    httplib::Client c(addr.toStdString(), 12080);
    // The result is false only when no response arrived; a response with an error status still
    // gives its body.
    const auto r = c.Get(path.toStdString().c_str());
    return r ? QByteArray::fromStdString(r->body) : QByteArray();
}

void SimControl::post(const QString &path, const QByteArray &json) const
{
    httplib::Client c(addr.toStdString(), 12080);
    c.Post(path.toStdString().c_str(), json.toStdString(), "application/json");
}

QJsonArray SimControl::requests() const
{
    return QJsonDocument::fromJson(get("/sim/requests")).array();
}

QJsonArray SimControl::requestsTo(const QString &path) const
{
    QJsonArray out;
    for (const QJsonValue &r : requests())
        if (r.toObject().value("path").toString() == path)
            out.append(r);
    return out;
}

void SimControl::clear() const
{
    post("/sim/clear", "{}");
}

QJsonObject SimControl::defaultPlan()
{
    return {{"id", 1},
            {"name", QStringLiteral("默认方案")},
            {"status", 1},
            {"startdate", "2020-01-01"},
            {"enddate", "2099-12-31"}};
}

void SimControl::resetDevice() const
{
    // The log is cleared last, so requests that come in while the state is being replaced are
    // forgotten too.
    setState(
        {{"plans", QJsonArray{defaultPlan()}}, {"tasks", QJsonArray()}, {"files", QJsonArray()}});
    clear();
}

QJsonObject SimControl::stream(bool countsOnly) const
{
    return QJsonDocument::fromJson(get(countsOnly ? "/sim/stream?counts" : "/sim/stream")).object();
}

void SimControl::configureStream(const QJsonObject &settings) const
{
    post("/sim/stream", QJsonDocument(settings).toJson());
}

QJsonObject SimControl::state() const
{
    return QJsonDocument::fromJson(get("/sim/state")).object();
}

void SimControl::setState(const QJsonObject &patch) const
{
    post("/sim/state", QJsonDocument(patch).toJson());
}

void SimControl::canned(const QString &path, const QByteArray &body, int chunks, int delayMs,
                        int times, int status, int truncateTo, const QJsonObject &headers,
                        int chunkPauseMs) const
{
    // The body travels as Base64 because a JSON string holds text: bytes that are not valid UTF-8
    // would not survive otherwise.
    const QJsonObject o{{"path", path},       {"bodyBase64", QString::fromLatin1(body.toBase64())},
                        {"chunks", chunks},   {"chunkPauseMs", chunkPauseMs},
                        {"delayMs", delayMs}, {"times", times},
                        {"status", status},   {"truncateTo", truncateTo},
                        {"headers", headers}};
    post("/sim/canned", QJsonDocument(o).toJson());
}

QList<QPair<QString, QString>> partsOf(const QJsonObject &request)
{
    // A list of pairs rather than a map, so parts that share a name are all kept.
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &p : request.value("parts").toArray())
        out.append({p.toObject().value("name").toString(), p.toObject().value("value").toString()});
    return out;
}
