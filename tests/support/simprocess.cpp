#include "simprocess.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

SimProcess::SimProcess(const QString &address, const QStringList &options) : addr(address)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(LV_DEVICESIM, QStringList{"--address", address} + options);
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (t.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        if (out.contains("ready")) {
            ready = true;
            break;
        }
    }
}

SimProcess::~SimProcess()
{
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(1000);
}

QByteArray SimProcess::get(const QString &path) const
{
    httplib::Client c(addr.toStdString(), 12080);
    const auto r = c.Get(path.toStdString().c_str());
    return r ? QByteArray::fromStdString(r->body) : QByteArray();
}

void SimProcess::post(const QString &path, const QByteArray &json) const
{
    httplib::Client c(addr.toStdString(), 12080);
    c.Post(path.toStdString().c_str(), json.toStdString(), "application/json");
}

QJsonArray SimProcess::requests() const
{
    return QJsonDocument::fromJson(get("/sim/requests")).array();
}

QJsonArray SimProcess::requestsTo(const QString &path) const
{
    QJsonArray out;
    for (const QJsonValue &r : requests())
        if (r.toObject().value("path").toString() == path)
            out.append(r);
    return out;
}

void SimProcess::clear() const
{
    post("/sim/clear", "{}");
}

void SimProcess::resetDevice() const
{
    const QJsonObject defaultPlan{{"id", 1},
                                  {"name", QStringLiteral("默认方案")},
                                  {"status", 1},
                                  {"startdate", "2020-01-01"},
                                  {"enddate", "2099-12-31"}};
    setState(
        {{"plans", QJsonArray{defaultPlan}}, {"tasks", QJsonArray()}, {"files", QJsonArray()}});
    clear();
}

QJsonObject SimProcess::state() const
{
    return QJsonDocument::fromJson(get("/sim/state")).object();
}

void SimProcess::setState(const QJsonObject &patch) const
{
    post("/sim/state", QJsonDocument(patch).toJson());
}

void SimProcess::canned(const QString &path, const QByteArray &body, int chunks, int delayMs,
                        int times, int status, int truncateTo, const QJsonObject &headers,
                        int chunkPauseMs) const
{
    const QJsonObject o{{"path", path},       {"bodyBase64", QString::fromLatin1(body.toBase64())},
                        {"chunks", chunks},   {"chunkPauseMs", chunkPauseMs},
                        {"delayMs", delayMs}, {"times", times},
                        {"status", status},   {"truncateTo", truncateTo},
                        {"headers", headers}};
    post("/sim/canned", QJsonDocument(o).toJson());
}

QList<QPair<QString, QString>> partsOf(const QJsonObject &request)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &p : request.value("parts").toArray())
        out.append({p.toObject().value("name").toString(), p.toObject().value("value").toString()});
    return out;
}
