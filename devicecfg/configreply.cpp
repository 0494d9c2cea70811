#include "devicecfg/configreply.h"

#include "ui_settingspage.h"

#include <climits>

std::optional<int> firmwareVersionOf(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d >= INT_MIN && d <= INT_MAX && d == double(int(d)))
            return int(d);
        return std::nullopt;
    }
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

DeviceFacts applyConfigReply(Ui::SettingsPage &s, const QJsonObject &o)
{
    DeviceFacts facts;
    ConfigApplier c(o);
    c.text("IP", s.lineEdit_lm_ip_fuwuyuming);
    c.text("PORT", s.lineEdit_lm_ip_fuwuduankou);
    c.text("upstreamcdn", s.lineEdit_lm_ip_upstreamcdn);
    c.text("localcdn", s.lineEdit_lm_ip_localcdn);
    c.text("sn", s.lineEdit_lm_ip_sn);
    c.checkedWhen("isautoconnect", "1", s.checkBox_isautoconnect);
    facts.versionTold = o.contains("vs_code");
    facts.version = firmwareVersionOf(o.value("vs_code"));
    c.checkedWhen("isopenws", "1", s.checkBox_isopenws);
    c.checkedWhen("isopentcp", "1", s.checkBox_isopentcp);
    c.checkedWhen("isgfdyuan", "1", s.checkBox_isgfdyuan);
    c.checkedWhen("isfenqu", "1", s.checkBox_isfenqu);
    c.textIfNotEmpty("label_statu_mp3", s.label_statu_mp3);
    c.textIfNotEmpty("label_status_tcp", s.label_status_tcp);
    c.textIfNotEmpty("label_status_ws", s.label_status_ws);
    c.textIfNotEmpty("label_mp3connect_statu", s.label_mp3connect_statu);
    if (o.contains("label_autoconnect_statu")) {
        c.textIfNotEmpty("label_autoconnect_statu", s.label_autoconnect_statu);
        c.checkedWhen("label_autoconnect_statu", "连接成功", s.pushButton_connect);
    }
    c.textIfNotEmpty("label_rtc_play", s.label_rtc_play);
    c.checkedWhen("pushButton_listenws", "true", s.pushButton_listenws);
    c.checkedWhen("pushButton_listentcp", "true", s.pushButton_listentcp);
    c.textIfNotEmpty("ipv6Glob", s.lineEdit_lm_ddns);
    c.textIfNotEmpty("ipv6Link", s.lineEdit_lm_ip_v6);
    c.textIfNotEmpty("updateurl", s.lineEdit_lm_ip_updateurl);
    facts.timeText = ConfigApplier::textOf(o, "time");
    if (!facts.timeText.isEmpty())
        facts.time =
            QDateTime::fromString(facts.timeText.left(facts.timeText.size() - 4), clockFormat);
    if (o.contains("vol"))
        s.horizontalSlider_vol->setValue(o.value("vol").toInt());
    c.zones("fenqu6", {s.checkBox_Q25, s.checkBox_Q26, s.checkBox_Q27, s.checkBox_Q28,
                       s.checkBox_Q29, s.checkBox_Q30});
    return facts;
}
