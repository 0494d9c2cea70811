#include "plans/weekschedulefetch.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"

#include <memory>

void WeekScheduleFetch::fetch(const QString &baseUrl)
{
    ++generation;
    if (baseUrl.isEmpty()) { // no device address yet: nothing to ask
        emit failed(noDeviceText());
        return;
    }
    const auto url = [baseUrl](const char *endpoint) { return baseUrl + QLatin1String(endpoint); };
    auto tasks = [this, url] {
        ask([url](QHTTP *c) { c->postId(url("user/list_alltask"), RequestCode::AllTasks, "0"); },
            [this](const QJsonObject &reply) {
                emit fetched(config, plans, reply.value("list").toArray());
            });
    };
    ask([url](QHTTP *c) { c->postCcc(url("user/get_config"), RequestCode::Config); },
        [this, url, tasks](const QJsonObject &reply) {
            config = reply;
            ask([url](QHTTP *c) { c->postV1(url("user/list_plant"), RequestCode::PlanList); },
                [this, tasks](const QJsonObject &reply) {
                    plans = reply.value("list").toArray();
                    tasks();
                });
        });
}

template <class Send, class Then> void WeekScheduleFetch::ask(Send send, Then then)
{
    auto *client = new QHTTP(this);
    const int mine = generation;
    auto failedAlready = std::make_shared<bool>(false);
    connect(client, &QHTTP::error, this,
            [this, mine, failedAlready](QNetworkReply::NetworkError er, int code) {
                *failedAlready = true;
                qCDebug(lcDevice) << "week view: request" << code << "failed:" << er;
                if (mine == generation)
                    emit failed(QStringLiteral("无法访问 网络设备"));
            });
    connect(client, QOverload<QByteArray, int>::of(&QHTTP::over), this,
            [this, mine, failedAlready, then](const QByteArray &body, int) {
                if (*failedAlready || mine != generation)
                    return;
                const QJsonObject reply = QHTTP::parseReply(body);
                const QJsonObject device = reply.value("obj").toObject();
                switch (deviceAnswer(reply)) {
                case DeviceAnswer::Unreadable:
                    return emit failed(QStringLiteral("设备的回复无法读取"));
                case DeviceAnswer::Refused:
                    return emit failed(QStringLiteral("设备拒绝了请求：") +
                                       device.value("info").toString());
                case DeviceAnswer::Accepted:
                    break;
                }
                then(device);
            });
    send(client);
}
