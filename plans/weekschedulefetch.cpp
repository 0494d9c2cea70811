/*
 * Sends three requests at once and gathers their replies in members until the last has come. ask()
 * wires up each request, and its handlers store the reply or report the failure, then call
 * arrived(), which counts down and emits the result. Each request remembers the generation it was
 * sent in, so replies to an earlier fetch() change neither the data nor the count.
 */
#include "plans/weekschedulefetch.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"

#include <memory>

void WeekScheduleFetch::fetch(const QString &baseUrl)
{
    // Comes before the empty address check, so replies still on their way are dropped even when
    // this call fails at once.
    ++generation;
    config = QJsonObject();
    plans = tasks = QJsonArray();
    configProblem.clear();
    failedOnce = false;
    // Must equal the number of ask() calls below: a higher count would never reach zero, a lower
    // one would emit before all data is in.
    waiting = 3;
    if (baseUrl.isEmpty()) { // no device address yet: nothing to ask
        emit failed(noDeviceText());
        return;
    }
    const auto url = [baseUrl](const char *endpoint) { return baseUrl + QLatin1String(endpoint); };
    // Plans and tasks share this handler, so if both fail only the first reason is emitted.
    const auto failWeek = [this](const QString &why) {
        if (!failedOnce)
            emit failed(why);
        failedOnce = true;
    };
    ask([url](QHTTP *c) { c->postCcc(url("user/get_config"), RequestCode::Config); },
        [this](const QJsonObject &reply) { config = reply; },
        [this](const QString &why) { configProblem = why; });
    ask([url](QHTTP *c) { c->postV1(url("user/list_plant"), RequestCode::PlanList); },
        [this](const QJsonObject &reply) { plans = reply.value("list").toArray(); }, failWeek);
    ask([url](QHTTP *c) { c->postId(url("user/list_alltask"), RequestCode::AllTasks, "0"); },
        [this](const QJsonObject &reply) { tasks = reply.value("list").toArray(); }, failWeek);
}

void WeekScheduleFetch::arrived()
{
    // The count goes down first, also after a failure. configUnread() precedes fetched() so that a
    // receiver knows the reason when the data comes.
    if (--waiting > 0 || failedOnce)
        return;
    if (!configProblem.isEmpty())
        emit configUnread(configProblem);
    emit fetched(config, plans, tasks);
}

template <class Send, class Then, class Fail>
void WeekScheduleFetch::ask(Send send, Then then, Fail fail)
{
    auto *client = new QHTTP(this);
    const int mine = generation;
    // Shared by both handlers below: should over() follow error() on the same client, the request
    // must not be counted twice.
    auto failedAlready = std::make_shared<bool>(false);
    connect(client, &QHTTP::error, this,
            [this, mine, failedAlready, fail](QNetworkReply::NetworkError er, int code) {
                *failedAlready = true;
                qCDebug(lcDevice) << "week view: request" << code << "failed:" << er;
                if (mine != generation)
                    return;
                fail(QStringLiteral("无法访问 网络设备"));
                arrived();
            });
    connect(client, QOverload<QByteArray, int>::of(&QHTTP::over), this,
            [this, mine, failedAlready, then, fail](const QByteArray &body, int) {
                if (*failedAlready || mine != generation)
                    return;
                const QJsonObject reply = QHTTP::parseReply(body);
                const QJsonObject device = reply.value("obj").toObject();
                switch (deviceAnswer(reply)) {
                case DeviceAnswer::Unreadable:
                    fail(QStringLiteral("设备的回复无法读取"));
                    break;
                case DeviceAnswer::Refused:
                    fail(QStringLiteral("设备拒绝了请求：") + device.value("info").toString());
                    break;
                case DeviceAnswer::Accepted:
                    then(device);
                    break;
                }
                // Reached from each case, so a refused or unreadable reply counts as arrived too.
                arrived();
            });
    // Sent only after both signals are connected, so no outcome can be missed.
    send(client);
}
