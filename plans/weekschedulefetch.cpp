#include "plans/weekschedulefetch.h"

#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"

#include <memory>

void WeekScheduleFetch::fetch(const QString &baseUrl)
{
    ++generation;
    const auto url = [baseUrl](const char *endpoint) {
        return baseUrl.isEmpty() ? QString() : baseUrl + QLatin1String(endpoint);
    };
    ask([url](QHTTP *c) { c->postV1(url("user/list_plant"), RequestCode::PlanList); },
        [this, url](const QJsonArray &list) {
            plans = list;
            ask([url](
                    QHTTP *c) { c->postId(url("user/list_alltask"), RequestCode::AllTasks, "0"); },
                [this](const QJsonArray &tasks) { emit fetched(plans, tasks); });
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
                if (!reply.value("res").toBool())
                    return emit failed(QStringLiteral("设备的回复无法读取"));
                then(reply.value("obj").toObject().value("list").toArray());
            });
    send(client);
}
