// Device address, access route, the device's own settings and its clock.
#include "app/mainwindow.h"

#include "app/prompts.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/configreply.h"
#include "devicecfg/mixerpage.h"
#include "devicecfg/settingsfiles.h"
#include "devicecfg/settingspage.h"
#include "ui_mainwindow.h"

#include <QHostAddress>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace
{

QString savedText(int seconds)
{
    return QStringLiteral("%1 秒  修改成功").arg(seconds);
}

// Removes blanks inside the text as well as around it: " 80 80 " becomes "8080".
QString withoutBlanks(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

// Accepts labels of letters, digits and inner hyphens joined by single dots. "a-b.c" matches;
// "-a", "a..b" and an empty text do not, as the pattern has to cover the whole text.
bool isHostName(const QString &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*"
                       "[A-Za-z0-9])?)*")));
    return re.match(text).hasMatch();
}

} // namespace

// Loads the stored addresses into the session and the page's fields, and returns the stored IPv4
// entry unchanged, "NONE" included. It does not touch the route or the base address; init_base_LM
// builds that from what is set here, so it has to run afterwards.
QString MainWindow::ip_config_init()
{
    const StoredAddresses a = readStoredAddresses();
    if (addressesIncomplete(a))
        ui->stackedWidget->setCurrentIndex(3);
    DeviceAddress now = device->address();
    if (a.ip4 != QLatin1String("NONE")) {
        now.ip4 = a.ip4;
        settingsUi().lineEdit_lm_ip->setText(a.ip4);
        settingsUi().lineEdit_lm_ip_v6->setText(a.ip6);
        settingsUi().lineEdit_lm_ddns->setText(a.global);
        now.ip6 = a.ip6;
        now.global = a.global;
    } else {
        // Only the IPv4 address is marked as missing; the session's other addresses and the page's
        // fields stay as they were.
        now.ip4 = QStringLiteral("NONE");
    }
    device->setAddress(now);
    return a.ip4;
}

void MainWindow::init_base_LM()
{
    const QString sw = readRoute();
    const QStringList routes{"IPV4", "IPV6", "V6Global"};
    // The position in this list doubles as the combo box index, so both must keep the same order.
    // An unknown route gives -1 and leaves the session's route alone.
    const int index = routes.indexOf(sw);
    DeviceAddress now = device->address();
    if (index >= 0) {
        now.route = sw;
        if (index > 0)
            settingsUi().comboBox_route_config->setCurrentIndex(index);
    }
    // Also runs for a stored route that was not recognised, using the route the session already
    // had.
    if (!now.route.isEmpty())
        now.baseUrl = baseUrlFor(now.route, now.ip4, now.ip6, now.global);
    device->setAddress(now);
}

// Common path of the three address buttons. key names the stored entry, member selects the field
// of DeviceAddress to change, and route is the access route that uses this address. Invalid text
// changes neither the session nor the stored entry.
void MainWindow::saveAddress(const QString &key, const QString &text, bool valid,
                             QString DeviceAddress::*member, const QString &route)
{
    if (!valid) {
        Prompts::information(this, QStringLiteral("警告"),
                             QStringLiteral("设备IP地址 填写不正正确~！"));
        return;
    }
    DeviceAddress now = device->address();
    now.*member = text;
    // Only the address of the route in use affects where requests go: saving an IPv6 address while
    // the route is IPV4 leaves the base address alone.
    if (now.route == route)
        now.baseUrl = baseUrlFor(now.route, now.ip4, now.ip6, now.global);
    device->setAddress(now);
    storeAddress(key, text);
    Prompts::information(this, QStringLiteral("info"), QStringLiteral("保存成功"));
}

void MainWindow::on_pushButton_lm_sv_ip_clicked()
{
    const QString text = settingsUi().lineEdit_lm_ip->text();
    saveAddress("IPV4", text, isDottedIpv4(text), &DeviceAddress::ip4, "IPV4");
}

void MainWindow::on_pushButton_lm_sv_ip6_clicked()
{
    const QString text = settingsUi().lineEdit_lm_ip_v6->text().trimmed();
    // Text that does not parse has an unknown protocol, so it fails here just as an IPv4 address
    // does.
    const bool valid = QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
    saveAddress("IPV6", text, valid, &DeviceAddress::ip6, "IPV6");
}

void MainWindow::on_pushButton_lm_sv_ipdns_clicked()
{
    const QString text = settingsUi().lineEdit_lm_ddns->text().trimmed();
    // Takes a literal address of either family or a host name. The stored key and the route name
    // differ for this entry, unlike the other two.
    const bool valid = !QHostAddress(text).isNull() || isHostName(text);
    saveAddress("IPDDNSGO", text, valid, &DeviceAddress::global, "V6Global");
}

void MainWindow::on_pushButton_lm_sv_ip_sw_clicked()
{
    const QString t = settingsUi().comboBox_route_config->currentText();
    DeviceAddress now = device->address();
    now.route = t;
    device->setAddress(now);
    storeRoute(t);
    Prompts::information(this, QStringLiteral("info"), QStringLiteral("保存成功"));
}

void MainWindow::on_pushButton_71_clicked()
{
    request()->postCcc(deviceUrl("user/get_config"), RequestCode::Config);
}

void MainWindow::on_pushButton_sync_tm_clicked()
{
    // Sends this computer's local time, without the zone suffix that the device's own replies
    // carry.
    request()->postConfigValue(deviceUrl("user/set_Time"), RequestCode::Config, "value",
                               QDateTime::currentDateTime().toString(clockFormat));
}

void MainWindow::on_pushButton_savetime_clicked()
{
    // The field follows the device clock unless checkBox_isedite is checked, so a time typed
    // without it may be overwritten before it is sent.
    request()->postConfigValue(deviceUrl("user/set_Time"), RequestCode::Config, "value",
                               settingsUi().dateTimeEdit->dateTime().toString(clockFormat));
}

// key serves twice, as the end of the endpoint and as the parameter name: "fuwuport" goes to
// user/save_fuwuport as fuwuport. A new key must fit both.
void MainWindow::saveSetting(const QString &key, const QString &value)
{
    request()->postConfigValue(deviceUrl("user/save_" + key), RequestCode::SaveSetting, key, value);
}

void MainWindow::on_pushButton_lm_FuwuIP_clicked()
{
    const QString host = withoutBlanks(settingsUi().lineEdit_lm_ip_fuwuyuming->text());
    // Nine characters or fewer are dropped without a message.
    if (host.size() > 9)
        saveSetting("fuwuip", host);
}

void MainWindow::on_pushButton_lm_PortIP_clicked()
{
    const QString port = withoutBlanks(settingsUi().lineEdit_lm_ip_fuwuduankou->text());
    // Text that is not a number reads as 0 and is not sent; "9" is held back too, while "10" goes
    // out.
    if (port.toInt() > 9)
        saveSetting("fuwuport", port);
}

// clicked() comes from the user's action and not from setChecked(), so applying a configuration
// reply to the page does not send the same setting back. This holds for the four handlers below as
// well.
void MainWindow::on_checkBox_isautoconnect_clicked(bool checked)
{
    saveSetting("isautoconnect", checked ? "1" : "0");
}

void MainWindow::on_checkBox_isopenws_clicked(bool checked)
{
    saveSetting("isopenws", checked ? "1" : "0");
}

void MainWindow::on_checkBox_isopentcp_clicked(bool checked)
{
    saveSetting("isopentcp", checked ? "1" : "0");
}

void MainWindow::on_checkBox_isgfdyuan_clicked(bool checked)
{
    saveSetting("isgfdyuan", checked ? "1" : "0");
}

void MainWindow::on_checkBox_isfenqu_clicked(bool checked)
{
    saveSetting("isfenqu", checked ? "1" : "0");
}

void MainWindow::on_pushButton_src_clicked()
{
    const QString text = settingsUi().lineEdit_lm_ip_localcdn->text().trimmed();
    // The same length limit as for the server name, but blanks inside the text are kept.
    if (text.size() > 9)
        saveSetting("localcdn", text);
}

void MainWindow::on_pushButton_upsrc_clicked()
{
    const QString text = settingsUi().lineEdit_lm_ip_upstreamcdn->text().trimmed();
    if (text.size() > 9)
        saveSetting("upstreamcdn", text);
}

void MainWindow::on_pushButton_lm_save_fenqu_clicked()
{
    const Ui::SettingsPage &s = settingsUi();
    // The boxes must stand in the same order as in applyConfigReply, where character i of the mask
    // belongs to box i; otherwise a saved mask would come back on other boxes.
    const QString mask = checkedBits({s.checkBox_Q25, s.checkBox_Q26, s.checkBox_Q27,
                                      s.checkBox_Q28, s.checkBox_Q29, s.checkBox_Q30});
    request()->postConfigValue(deviceUrl("user/save_fenqu6"), RequestCode::ZoneOutputs, "fenqu6",
                               mask);
}

// Opens a countdown box without buttons, which timerOut updates and finally gives its OK button.
void MainWindow::afterSettingSaved(const QJsonObject &, int)
{
    count_down = 10;
    count_box->setText(savedText(count_down));
    count_box->setStandardButtons(QMessageBox::NoButton);
    // Started before the box is shown, so a modal box cannot hold the countdown back.
    count_timer->start();
    // A second confirmation restarts the box already on screen.
    if (!count_box->isVisible())
        Prompts::exec(count_box.get());
}

void MainWindow::timerOut()
{
    const int prior = count_down;
    count_down = prior - 1;
    // Starting from 10, the tenth tick finds prior at 1, shows 0 and ends the countdown. The test
    // for a negative value catches a tick that arrives after that.
    if (prior == 1 || count_down < 0) {
        count_timer->stop();
        count_box->setStandardButtons(QMessageBox::Ok);
    }
    count_box->setText(savedText(count_down));
}

void MainWindow::timerOut2()
{
    const QDateTime now = device->clock();
    ui->label_timer->setText(now.toString(clockFormat));
    // Leaves the field alone while the user is editing the time.
    if (!settingsUi().checkBox_isedite->isChecked())
        settingsUi().dateTimeEdit->setDateTime(now);
}

void MainWindow::on_pushButton_save_vol_clicked()
{
    sendMixerSetting(*device, 1, settingsUi().horizontalSlider_vol->value());
}

void MainWindow::applyConfig(const QJsonObject &o, int)
{
    const DeviceFacts facts = applyConfigReply(settingsUi(), o);
    // A reply without a version keeps the one already known, so the update check can still
    // compare.
    if (facts.version)
        device->setFirmwareVersion(*facts.version);
    // The text as sent decides, not the parsed time. The label shows it with its suffix until
    // timerOut2 rewrites it in clockFormat.
    if (!facts.timeText.isEmpty()) {
        device->setClock(facts.time);
        ui->label_timer->setText(facts.timeText);
    }
}

void MainWindow::showZoneReply(const QJsonObject &o, int)
{
    // A reply without "msg" gives a box with no text.
    Prompts::information(this, QStringLiteral("返回信息"), o.value("msg").toString());
}
