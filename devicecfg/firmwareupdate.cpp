// Device firmware update: compare with the update service's list, tell the device to update.
#include "devicecfg/firmwareupdate.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "deviceapi/signedlistfetch.h"
#include "devicecfg/firmwarelist.h"
#include "devicecfg/settingsfiles.h"
#include "widgets/prompts.h"

FirmwareUpdate::FirmwareUpdate(QWidget *page) : QObject(page), page(page) {}

void FirmwareUpdate::fetchList()
{
    // With a key set, a list whose signature does not verify arrives empty: "服务不能访问".
    auto *fetch = new SignedListFetch(update_key, this);
    // The reply goes to the session rather than to this object, and reaches checkFirmware from
    // there as a FirmwareList reply. The fetch deletes itself after over(), so nothing here keeps
    // the pointer.
    connect(fetch, &SignedListFetch::over, session, &DeviceSession::deliver);
    connect(fetch, &SignedListFetch::error, session, &DeviceSession::failed);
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
    // An equal version counts as up to date, so 12 offered against 12 installed stops here. A list
    // without a numeric "vs" reads as version 0.
    if (offer.version <= *installed) {
        tell(QStringLiteral("固件不需要升级"));
        return;
    }
    tell(QStringLiteral("发现新版本"));
    // The new version has been announced by now, but without an entry there is no image to order.
    if (!offer.hasEntry)
        return;
    if (!offer.hasChecksum) {
        tell(QStringLiteral("升级数据缺少校验码，不能升级"));
        return;
    }
    session->request()->postFirmwareUpdate(
        session->url("user/update_self"), RequestCode::FirmwareUpdate, offer.url, offer.checksum,
        QStringLiteral("/mnt/lumora"), QStringLiteral("true"), offer.version);
    // Remembered for afterFirmwareCommand, which takes no version from the reply.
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
