// Device firmware update: compare with the update service's list, tell the device to update.
#include "app/mainwindow.h"

#include "app/prompts.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "deviceapi/signedlistfetch.h"
#include "devicecfg/firmwarelist.h"
#include "devicecfg/settingsfiles.h"

void MainWindow::on_pushButton_update_clicked()
{
    // With a key set, a list whose signature does not verify arrives empty: "服务不能访问".
    auto *fetch = new SignedListFetch(update_key, this);
    // Both signals lead to the session, so the list takes the same way as the device's own replies
    // before checkFirmware sees it. They are connected before get() sends anything.
    connect(fetch, &SignedListFetch::over, device.get(), &DeviceSession::deliver);
    connect(fetch, &SignedListFetch::error, device.get(), &DeviceSession::failed);
    fetch->get(updateServer() + QStringLiteral("/getvs/zivedudezuz.php"),
               RequestCode::FirmwareList);
}

void MainWindow::checkFirmware(const QJsonObject &o, int)
{
    auto tell = [this](const QString &text) {
        Prompts::information(this, QStringLiteral("返回信息"), text);
    };
    const FirmwareOffer offer = readFirmwareList(o);
    // Without the device's own version an update could be a downgrade.
    const std::optional<int> installed = device->firmwareVersion();
    // Tested first because the comparison below dereferences the optional.
    if (!installed) {
        tell(QStringLiteral("设备固件版本未知，请先刷新设备信息后再检查升级"));
        return;
    }
    // Only a strictly higher number goes on: 13 against 12 does, 12 against 12 does not.
    if (offer.version <= *installed) {
        tell(QStringLiteral("固件不需要升级"));
        return;
    }
    tell(QStringLiteral("发现新版本"));
    if (!offer.hasEntry)
        return;
    // The checksum is sent along with the image address, so an entry lacking the "|" part cannot
    // be ordered.
    if (!offer.hasChecksum) {
        tell(QStringLiteral("升级数据缺少校验码，不能升级"));
        return;
    }
    request()->postFirmwareUpdate(deviceUrl("user/update_self"), RequestCode::FirmwareUpdate,
                                  offer.url, offer.checksum, QStringLiteral("/mnt/lumora"),
                                  QStringLiteral("true"), offer.version);
    // Kept in the session because the order and its confirmation are handled in separate calls.
    device->pendingFirmware = offer.version;
}

void MainWindow::afterFirmwareCommand(const QJsonObject &, int)
{
    const std::optional<int> installed = device->firmwareVersion();
    // Takes the ordered version as installed once the command is confirmed, without asking the
    // device again. This only moves upwards: with 12 installed and 13 pending it becomes 13, and
    // with no known version nothing is set.
    if (installed && *installed < device->pendingFirmware)
        device->setFirmwareVersion(device->pendingFirmware);
    Prompts::information(
        this, QStringLiteral("返回信息"),
        QStringLiteral("OK，稍等设备正在重新加载系统...Device Restarting,Please Wait...."));
}
