// Device firmware update: compare with the update service's list, tell the device to update.
#include "devicecfg/firmwareupdate.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "deviceapi/signedlistfetch.h"
#include "devicecfg/firmwarelist.h"
#include "devicecfg/settingsfiles.h"
#include "widgets/prompts.h"

#include <memory>

FirmwareUpdate::FirmwareUpdate(QWidget *page) : QObject(page), page(page) {}

void FirmwareUpdate::setSession(DeviceSession *s)
{
    session = s;
    // What was asked of the previous device is no longer this page's business.
    list_fetch = nullptr;
    update_order = nullptr;
}

void FirmwareUpdate::fetchList()
{
    // One check at a time: a second press while one is on its way is ignored.
    if (list_fetch || update_order)
        return;
    // With a key set, a list whose signature does not verify arrives empty: "服务不能访问".
    auto *fetch = new SignedListFetch(update_key, this);
    list_fetch = fetch;
    DeviceSession *asked = session;
    auto failedBefore = std::make_shared<bool>(false);
    connect(fetch, &SignedListFetch::over, asked, [asked, failedBefore](QByteArray d, int c) {
        if (!*failedBefore) // the failure has had its box
            asked->deliver(d, c);
    });
    connect(fetch, &SignedListFetch::error, asked,
            [asked, failedBefore](QNetworkReply::NetworkError er, int c) {
                *failedBefore = true;
                emit asked->failed(er, c);
            });
    fetch->get(updateServer() + QStringLiteral("/getvs/zivedudezuz.php"),
               RequestCode::FirmwareList);
}

void FirmwareUpdate::checkFirmware(const QJsonObject &o, int)
{
    auto tell = [this](const QString &text) {
        Prompts::information(page, QStringLiteral("返回信息"), text);
    };
    const FirmwareOffer offer = readFirmwareList(o);
    // Without the device's own version an update could be a downgrade.
    const std::optional<int> installed = session->firmwareVersion();
    if (!installed) {
        tell(QStringLiteral("设备固件版本未知，请先刷新设备信息后再检查升级"));
        return;
    }
    if (offer.version <= *installed) {
        tell(QStringLiteral("固件不需要升级"));
        return;
    }
    tell(QStringLiteral("发现新版本"));
    if (!offer.hasEntry)
        return;
    if (!offer.hasChecksum) {
        tell(QStringLiteral("升级数据缺少校验码，不能升级"));
        return;
    }
    update_order = session->request();
    update_order->postFirmwareUpdate(session->url("user/update_self"), RequestCode::FirmwareUpdate,
                                     offer.url, offer.checksum, QStringLiteral("/mnt/lumora"),
                                     QStringLiteral("true"), offer.version);
    session->pendingFirmware = offer.version;
}

void FirmwareUpdate::afterFirmwareCommand(const QJsonObject &, int)
{
    const std::optional<int> installed = session->firmwareVersion();
    // Raises the session's version to the ordered one, for example 12 to 13, so another check
    // against the same list finds nothing newer. An unknown version stays unknown, and a higher
    // one is not lowered.
    if (installed && *installed < session->pendingFirmware)
        session->setFirmwareVersion(session->pendingFirmware);
    Prompts::information(
        page, QStringLiteral("返回信息"),
        QStringLiteral("OK，稍等设备正在重新加载系统...Device Restarting,Please Wait...."));
}
