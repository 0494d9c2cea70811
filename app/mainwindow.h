#pragma once

#include <QIcon>
#include <QJsonObject>
#include <QMainWindow>
#include <QMessageBox>
#include <QModelIndex>
#include <QNetworkReply>

#include <functional>
#include <memory>

#include "devicecfg/devicesession.h"

class BatchUpload;
class BroadcastPanel;
struct FileEntry;
struct FileListReply;
class GiftPage;
class MixerPage;
class OverlayPage;
class PlansPage;
class TasksPage;
class QHTTP;
class QListWidgetItem;
class QMessageBox;
class QTimer;
class TranscodeJob;
class DeviceJob;
struct FleetHost;

namespace Ui
{
class MainWindow;
class SettingsPage;
class FilesPage;
} // namespace Ui

// The control centre's single window. Slots named on_<widget>_<signal> bind to the form's
// widgets by name; each subsystem implements its slots in a source file of its own folder.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The device this window manages, and the pages that talk to it.
    DeviceSession *session() const { return device.get(); }

    // Window state shared by the settings and file pages.
    int count_down = 9;
    std::unique_ptr<QMessageBox> count_box; // no parent; lives as long as the window
    QTimer *count_timer = nullptr;
    QByteArray update_key; // must have signed the firmware list; empty: lists are unsigned
    QString last_dir = QStringLiteral("./");
    QList<TranscodeJob *> upload_jobs; // transcoding uploads still encoding
    QList<DeviceJob *> fleet_jobs;     // device backups and restores still running
    bool restoring = false;            // a restore is being asked about or runs
    BatchUpload *batch_upload = nullptr;

public slots:
    // Frame and navigation
    void on_pushButton_close_clicked();
    void on_pushButton_mini_clicked();
    void left_init();
    void on_listWidget_menun_clicked(const QModelIndex &index);
    void error(QNetworkReply::NetworkError er, int code);
    void hp_over(QByteArray data, int code);

    // Device connection and settings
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

    // Firmware
    void on_pushButton_update_clicked();

    // Device configuration backup and restore
    void on_pushButton_backup_clicked();
    void on_pushButton_restore_clicked();

    // Audio files
    void flash_filelist();
    void on_pushButton_shuaxinfile_clicked();
    void on_pushButton_upload_clicked();
    void on_pushButton_upload_2_clicked();
    void on_pushButton_upload_3_clicked();
    void on_pushButton_uploadsrc_clicked();
    void on_pushButton_delfile_clicked();
    void on_pushButton_upload_batch_clicked();
    void uplodp(qint64 a, qint64 b);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Makes `address` the window's device: a new session the pages talk to.
    void openSession(const DeviceAddress &address);
    QHTTP *request();
    QString deviceUrl(const QString &endpoint) const;

    Ui::SettingsPage &settingsUi() const;
    Ui::FilesPage &filesUi() const;
    BroadcastPanel *broadcastPanel() const;
    GiftPage *giftPage() const;
    OverlayPage *overlayPage() const;
    TasksPage *tasksPage() const;
    PlansPage *plansPage() const;
    MixerPage *mixerPage() const;

    // Reply effects, by request code (see hp_over).
    void afterSettingSaved(const QJsonObject &o, int code);
    void applyConfig(const QJsonObject &o, int code);
    void showZoneReply(const QJsonObject &o, int code);
    void checkFirmware(const QJsonObject &o, int code);
    void afterFirmwareCommand(const QJsonObject &o, int code);
    void showFileList(const QJsonObject &o, int code);
    void afterUpload(const QJsonObject &o, int code);
    void afterDelete(const QJsonObject &o, int code);
    void saveSetting(const QString &key, const QString &value);
    // Stores one of the device's addresses; the window's device follows when the address is
    // the one its route uses.
    void saveAddress(const QString &key, const QString &text, bool valid,
                     QString DeviceAddress::*member, const QString &route);

    // Audio file page
    void transcodeUpload(const QString &bitrate);
    QString beginUpload(); // the chosen file, or "" after resetting the page
    void resetUploadPage();
    void uploadFile(const QString &path);
    void transcodingFailed(TranscodeJob *job);
    void stopUploads();
    void buildBatchUpload();
    void finishTransfer(const QString &message);
    bool fileListUsable(const FileListReply &reply);
    QListWidgetItem *addDeviceFile(const FileEntry &file, const QIcon &icon);
    // The long lists, read straight from the reply; false when it is not a JSON object
    // that reader takes, and the general reading goes on.
    bool showFileListReply(const QByteArray &data, int code);
    void fillFileList(const FileListReply &reply, int code);
    void showPicker(const QJsonObject &o, int code);

    // Backup and restore: the device job runs on its own; its end is shown in a box.
    bool fleetHost(FleetHost *host);
    void runFleetJob(DeviceJob *job, const std::function<void(DeviceJob *)> &done);

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<QHTTP> parser;
    std::unique_ptr<DeviceSession> device;
};
