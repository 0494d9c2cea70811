// Device address, access route, the device's own settings and its clock.
#include "devicecfg/settingspage.h"

#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/backupbuttons.h"
#include "devicecfg/configreply.h"
#include "devicecfg/firmwareupdate.h"
#include "devicecfg/mixerpage.h"
#include "devicecfg/settingsfiles.h"
#include "widgets/prompts.h"

#include <QHostAddress>
#include <QIntValidator>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>

namespace
{

QString savedText(int seconds)
{
    return QStringLiteral("%1 秒  修改成功").arg(seconds);
}

QString withoutBlanks(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

QString notStoredText(const QString &file)
{
    return QStringLiteral("保存失败：无法写入 %1（文件夹是否只读？），设置未改变").arg(file);
}

bool isHostName(const QString &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*"
                       "[A-Za-z0-9])?)*")));
    return re.match(text).hasMatch();
}

} // namespace

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent),
      count_box(std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("提示"),
                                              QStringLiteral("%1 秒  修改成功 ").arg(9))),
      count_timer(new QTimer(this)), firmwareUpdate(new FirmwareUpdate(this)),
      backupButtons(new BackupButtons(this))
{
    ui.setupUi(this);
    ui.lineEdit_lm_ip_fuwuduankou->setValidator(new QIntValidator(80, 65534, this));
    ui.lineEdit_lm_ip->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}"
                                          "(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$")),
        this));
    ui.lineEdit_lm_ip_sn->show();
    ui.lineEdit_lm_ip_updateurl->hide();
    ui.pushButton_sn->hide();
    ui.pushButton_sn_2->hide();
    count_timer->setInterval(1000);
    connect(count_timer, &QTimer::timeout, this, &SettingsPage::timerOut);
    connect(backupButtons, &BackupButtons::restored, this, &SettingsPage::restored);
    Ui::SettingsPage &p = ui;
    deviceShown.keep({p.lineEdit_lm_ip_fuwuyuming,
                      p.lineEdit_lm_ip_fuwuduankou,
                      p.lineEdit_lm_ip_upstreamcdn,
                      p.lineEdit_lm_ip_localcdn,
                      p.lineEdit_lm_ip_sn,
                      p.lineEdit_lm_ip_updateurl,
                      p.checkBox_isautoconnect,
                      p.checkBox_isopenws,
                      p.checkBox_isopentcp,
                      p.checkBox_isgfdyuan,
                      p.checkBox_isfenqu,
                      p.label_statu_mp3,
                      p.label_status_tcp,
                      p.label_status_ws,
                      p.label_mp3connect_statu,
                      p.label_autoconnect_statu,
                      p.label_rtc_play,
                      p.pushButton_connect,
                      p.pushButton_listenws,
                      p.pushButton_listentcp,
                      p.dateTimeEdit,
                      p.horizontalSlider_vol,
                      p.checkBox_Q25,
                      p.checkBox_Q26,
                      p.checkBox_Q27,
                      p.checkBox_Q28,
                      p.checkBox_Q29,
                      p.checkBox_Q30});
    no_device =
        new QLabel(QStringLiteral("尚未设置设备：请在下面填写定时播放器的IP地址并保存"), this);
    no_device->setObjectName(QStringLiteral("label_nodevice"));
    no_device->hide();
    ui.verticalLayout_settings->insertWidget(0, no_device);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::setSession(DeviceSession *s)
{
    // What the page shows of a device was the previous one's.
    deviceShown.restore();
    if (baseUrlNamesDevice(s->address().baseUrl))
        no_device->hide();
    session = s;
    firmwareUpdate->setSession(s);
    backupButtons->setSession(s);
    connect(s, &DeviceSession::clockTicked, this, &SettingsPage::timerOut2);
}

void SettingsPage::setFolder(std::function<QString()> folder)
{
    backupButtons->setFolder(std::move(folder));
}

void SettingsPage::askForAddress()
{
    showMe();
    no_device->show();
    ui.lineEdit_lm_ip->setFocus();
}

void SettingsPage::showMe()
{
    if (auto *stack = qobject_cast<QStackedWidget *>(parentWidget()))
        stack->setCurrentWidget(this);
}

// With an unchanged prefix the open session takes the address; otherwise just the signal carries
// it. Callers pass a finished copy, since the session may be a different one afterwards.
void SettingsPage::changeAddress(const DeviceAddress &address)
{
    // Another request prefix is another device: the window opens a session for it.
    if (address.baseUrl == session->address().baseUrl)
        session->setAddress(address);
    else
        emit addressChanged(address);
}

// Run before init_base_LM, which builds the prefix from the addresses set here. baseUrl is copied
// unchanged, so changeAddress updates the open session and emits nothing. Returns the stored IPv4
// text, "NONE" when absent.
QString SettingsPage::ip_config_init()
{
    const StoredAddresses a = readStoredAddresses();
    if (addressesIncomplete(a))
        showMe();
    DeviceAddress now = session->address();
    // The IPv4 entry decides for all three: when it is "NONE", the stored IPv6 and global
    // addresses are not taken over.
    if (a.ip4 != QLatin1String("NONE")) {
        now.ip4 = a.ip4;
        ui.lineEdit_lm_ip->setText(a.ip4);
        ui.lineEdit_lm_ip_v6->setText(a.ip6);
        ui.lineEdit_lm_ddns->setText(a.global);
        now.ip6 = a.ip6;
        now.global = a.global;
    } else {
        now.ip4 = QStringLiteral("NONE");
    }
    changeAddress(now);
    return a.ip4;
}

void SettingsPage::init_base_LM()
{
    const QString sw = readRoute();
    const QStringList routes{"IPV4", "IPV6", "V6Global"};
    // An unknown route gives -1 and keeps the session's route. The list has to follow the item
    // order of the combo box, as "V6Global" selects index 2.
    const int index = routes.indexOf(sw);
    DeviceAddress now = session->address();
    if (index >= 0) {
        now.route = sw;
        if (index > 0)
            ui.comboBox_route_config->setCurrentIndex(index);
    }
    if (!now.route.isEmpty())
        now.baseUrl = baseUrlFor(now.route, now.ip4, now.ip6, now.global);
    changeAddress(now);
}

void SettingsPage::saveAddress(const QString &key, const QString &text, bool valid,
                               QString DeviceAddress::*member, const QString &route)
{
    if (!valid) {
        Prompts::information(this, QStringLiteral("警告"),
                             QStringLiteral("设备IP地址 填写不正正确~！"));
        return;
    }
    if (!storeAddress(key, text))
        return notStored(QStringLiteral("ip_sv.ini"));
    DeviceAddress now = session->address();
    now.*member = text;
    if (now.route == route)
        now.baseUrl = baseUrlFor(now.route, now.ip4, now.ip6, now.global);
    changeAddress(now);
    Prompts::information(this, QStringLiteral("info"), QStringLiteral("保存成功"));
}

void SettingsPage::on_pushButton_lm_sv_ip_clicked()
{
    const QString text = ui.lineEdit_lm_ip->text();
    saveAddress("IPV4", text, isDottedIpv4(text), &DeviceAddress::ip4, "IPV4");
}

void SettingsPage::on_pushButton_lm_sv_ip6_clicked()
{
    const QString text = ui.lineEdit_lm_ip_v6->text().trimmed();
    const bool valid = QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
    saveAddress("IPV6", text, valid, &DeviceAddress::ip6, "IPV6");
}

void SettingsPage::on_pushButton_lm_sv_ipdns_clicked()
{
    const QString text = ui.lineEdit_lm_ddns->text().trimmed();
    // IP literals need their own test because the colons of IPv6 do not match isHostName.
    const bool valid = !QHostAddress(text).isNull() || isHostName(text);
    saveAddress("IPDDNSGO", text, valid, &DeviceAddress::global, "V6Global");
}

void SettingsPage::on_pushButton_lm_sv_ip_sw_clicked()
{
    const QString t = ui.comboBox_route_config->currentText();
    if (!storeRoute(t))
        return notStored(QStringLiteral("ip_sw.ini"));
    DeviceAddress now = session->address();
    now.route = t;
    changeAddress(now);
    Prompts::information(this, QStringLiteral("info"), QStringLiteral("保存成功"));
}

void SettingsPage::notStored(const QString &file)
{
    Prompts::information(this, QStringLiteral("警告"), notStoredText(file));
}

void SettingsPage::on_pushButton_71_clicked()
{
    session->request()->postCcc(session->url("user/get_config"), RequestCode::Config);
}

void SettingsPage::on_pushButton_sync_tm_clicked()
{
    session->request()->postConfigValue(session->url("user/set_Time"), RequestCode::Config, "value",
                                        QDateTime::currentDateTime().toString(clockFormat));
}

// timerOut2 overwrites this editor on every clock tick unless checkBox_isedite is checked, so
// check it before setting a time by hand.
void SettingsPage::on_pushButton_savetime_clicked()
{
    session->request()->postConfigValue(session->url("user/set_Time"), RequestCode::Config, "value",
                                        ui.dateTimeEdit->dateTime().toString(clockFormat));
}

// key is both the end of the request path and the field name: "fuwuport" goes to
// user/save_fuwuport.
void SettingsPage::saveSetting(const QString &key, const QString &value)
{
    session->request()->postConfigValue(session->url("user/save_" + key), RequestCode::SaveSetting,
                                        key, value);
}

void SettingsPage::on_pushButton_lm_FuwuIP_clicked()
{
    const QString host = withoutBlanks(ui.lineEdit_lm_ip_fuwuyuming->text());
    if (host.size() > 9)
        saveSetting("fuwuip", host);
}

void SettingsPage::on_pushButton_lm_PortIP_clicked()
{
    const QString port = withoutBlanks(ui.lineEdit_lm_ip_fuwuduankou->text());
    // toInt gives 0 for text that is no number, so such input is dropped along with 0 to 9.
    if (port.toInt() > 9)
        saveSetting("fuwuport", port);
}

// clicked comes from the user and not from setChecked, so filling the box from code posts nothing
// back. The same holds for the checkbox slots below.
void SettingsPage::on_checkBox_isautoconnect_clicked(bool checked)
{
    saveSetting("isautoconnect", checked ? "1" : "0");
}

void SettingsPage::on_checkBox_isopenws_clicked(bool checked)
{
    saveSetting("isopenws", checked ? "1" : "0");
}

void SettingsPage::on_checkBox_isopentcp_clicked(bool checked)
{
    saveSetting("isopentcp", checked ? "1" : "0");
}

void SettingsPage::on_checkBox_isgfdyuan_clicked(bool checked)
{
    saveSetting("isgfdyuan", checked ? "1" : "0");
}

void SettingsPage::on_checkBox_isfenqu_clicked(bool checked)
{
    saveSetting("isfenqu", checked ? "1" : "0");
}

void SettingsPage::on_pushButton_src_clicked()
{
    const QString text = ui.lineEdit_lm_ip_localcdn->text().trimmed();
    if (text.size() > 9)
        saveSetting("localcdn", text);
}

void SettingsPage::on_pushButton_upsrc_clicked()
{
    const QString text = ui.lineEdit_lm_ip_upstreamcdn->text().trimmed();
    if (text.size() > 9)
        saveSetting("upstreamcdn", text);
}

void SettingsPage::on_pushButton_lm_save_fenqu_clicked()
{
    const Ui::SettingsPage &s = ui;
    const QString mask = checkedBits({s.checkBox_Q25, s.checkBox_Q26, s.checkBox_Q27,
                                      s.checkBox_Q28, s.checkBox_Q29, s.checkBox_Q30});
    session->request()->postConfigValue(session->url("user/save_fenqu6"), RequestCode::ZoneOutputs,
                                        "fenqu6", mask);
}

void SettingsPage::afterSettingSaved(const QJsonObject &, int)
{
    count_down = 10;
    count_box->setText(savedText(count_down));
    count_box->setStandardButtons(QMessageBox::NoButton);
    // Start before running the box: it has no button now, and the tenth tick brings back Ok.
    count_timer->start();
    // A second confirmation restarts the box already on screen.
    if (!count_box->isVisible())
        Prompts::exec(count_box.get());
}

// From 10, the first tick shows 9 and the tenth shows 0, stops the timer and adds the Ok button. A
// tick that takes the count below zero stops it as well.
void SettingsPage::timerOut()
{
    const int prior = count_down;
    count_down = prior - 1;
    if (prior == 1 || count_down < 0) {
        count_timer->stop();
        count_box->setStandardButtons(QMessageBox::Ok);
    }
    count_box->setText(savedText(count_down));
}

void SettingsPage::timerOut2()
{
    const QDateTime now = session->clock();
    if (!ui.checkBox_isedite->isChecked())
        ui.dateTimeEdit->setDateTime(now);
}

// Control 1 is the one the mixer page sets from its DAC playback slider.
void SettingsPage::on_pushButton_save_vol_clicked()
{
    sendMixerSetting(*session, 1, ui.horizontalSlider_vol->value());
}

void SettingsPage::applyConfig(const QJsonObject &o, int)
{
    const DeviceFacts facts = applyConfigReply(ui, o);
    if (facts.versionTold)
        session->setFirmwareVersion(facts.version);
    if (!facts.timeText.isEmpty())
        session->setClock(facts.time, facts.timeText);
}

void SettingsPage::showZoneReply(const QJsonObject &o, int)
{
    Prompts::information(this, QStringLiteral("返回信息"), o.value("msg").toString());
}

void SettingsPage::on_pushButton_update_clicked()
{
    firmwareUpdate->fetchList();
}

void SettingsPage::on_pushButton_backup_clicked()
{
    backupButtons->backup();
}

void SettingsPage::on_pushButton_restore_clicked()
{
    backupButtons->restore();
}

void SettingsPage::on_pushButton_fleetview_clicked()
{
    emit fleetViewRequested();
}

bool SettingsPage::openDevice(const FleetHost &host, QString *why)
{
    if (host.port != 12080) {
        *why = QStringLiteral("设置页只能连接端口 12080 的设备：%1").arg(host.display());
        return false;
    }
    struct Field {
        QString key;
        QString route;
        QLineEdit *edit;
        QString DeviceAddress::*member;
    };
    const Field field =
        host.ipv6 ? Field{"IPV6", "IPV6", ui.lineEdit_lm_ip_v6, &DeviceAddress::ip6}
        : isDottedIpv4(host.host)
            ? Field{"IPV4", "IPV4", ui.lineEdit_lm_ip, &DeviceAddress::ip4}
            : Field{"IPDDNSGO", "V6Global", ui.lineEdit_lm_ddns, &DeviceAddress::global};
    field.edit->setText(host.host);
    ui.comboBox_route_config->setCurrentText(field.route);
    DeviceAddress now = session->address();
    now.*field.member = host.host;
    now.route = field.route;
    now.baseUrl = baseUrlFor(now.route, now.ip4, now.ip6, now.global);
    if (!storeAddress(field.key, host.host) || !storeRoute(field.route)) {
        *why = notStoredText(QStringLiteral("ip_sv.ini / ip_sw.ini"));
        return false;
    }
    changeAddress(now);
    return true;
}
