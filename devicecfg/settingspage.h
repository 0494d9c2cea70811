#pragma once

#include "deviceapi/devicesession.h"
#include "fleet/hosts.h"
#include "ui_settingspage.h"
#include "widgets/widgetdefaults.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>

class BackupButtons;
class FirmwareUpdate;
class QTimer;

// Page 3: the device's address and access route, the device's own settings and clock, its
// firmware update, and the backup and restore of its configuration.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);
    ~SettingsPage() override;
    // Another device: what the page showed of the previous one goes.
    void setSession(DeviceSession *s);
    // No device is set yet: the page is shown with its address field ready and says so.
    void askForAddress();
    // Where the backup's file dialogs open.
    void setFolder(std::function<QString()> folder);

    FirmwareUpdate *firmware() const { return firmwareUpdate; }
    // The box that counts down after the device confirmed a setting.
    QMessageBox *countBox() const { return count_box.get(); }
    QTimer *countTimer() const { return count_timer; }
    int countDown() const { return count_down; }

    // Reply effects.
    void afterSettingSaved(const QJsonObject &o, int code);
    void applyConfig(const QJsonObject &o, int code);
    void showZoneReply(const QJsonObject &o, int code);

signals:
    // A stored address or route changed what the window's device is.
    void addressChanged(const DeviceAddress &address);
    // The device's configuration was restored from a backup.
    void restored();
    // The operator asked for the list of all devices.
    void fleetViewRequested();

public slots:
    QString ip_config_init();
    void init_base_LM();
    void on_pushButton_lm_sv_ip_clicked();
    void on_pushButton_lm_sv_ip6_clicked();
    void on_pushButton_lm_sv_ipdns_clicked();
    void on_pushButton_lm_sv_ip_sw_clicked();
    void on_pushButton_71_clicked();
    void on_pushButton_lm_FuwuIP_clicked();
    void on_pushButton_lm_PortIP_clicked();
    void on_checkBox_isautoconnect_clicked(bool checked);
    void on_checkBox_isopenws_clicked(bool checked);
    void on_checkBox_isopentcp_clicked(bool checked);
    void on_checkBox_isgfdyuan_clicked(bool checked);
    void on_checkBox_isfenqu_clicked(bool checked);
    void on_pushButton_lm_save_fenqu_clicked();
    void on_pushButton_src_clicked();
    void on_pushButton_upsrc_clicked();
    void on_pushButton_savetime_clicked();
    void on_pushButton_sync_tm_clicked();
    void timerOut();
    void timerOut2();
    void on_pushButton_save_vol_clicked();
    void on_pushButton_update_clicked();
    void on_pushButton_backup_clicked();
    void on_pushButton_restore_clicked();
    void on_pushButton_fleetview_clicked();

public:
    // Makes host the window's device as if its address had been entered here and saved
    // (IPv4, IPv6 or name, and the route that uses it), without the confirmation box. False
    // with why when this page cannot name it (a port other than the device API's).
    bool openDevice(const FleetHost &host, QString *why);

private:
    void saveSetting(const QString &key, const QString &value);
    // Stores one of the device's addresses; the window's device follows when the address is
    // the one its route uses.
    void saveAddress(const QString &key, const QString &text, bool valid,
                     QString DeviceAddress::*member, const QString &route);
    void changeAddress(const DeviceAddress &address);
    void notStored(const QString &file);
    void showMe();

    Ui::SettingsPage ui;
    DeviceSession *session = nullptr;
    int count_down = 9;
    std::unique_ptr<QMessageBox> count_box; // no parent: a box of its own
    QTimer *count_timer = nullptr;
    FirmwareUpdate *firmwareUpdate = nullptr;
    BackupButtons *backupButtons = nullptr;
    WidgetDefaults deviceShown; // the widgets a configuration reply fills
    QLabel *no_device = nullptr;
};
