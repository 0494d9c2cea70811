#pragma once

#include <QDateTime>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QModelIndex>
#include <QNetworkReply>
#include <QPoint>

#include <functional>
#include <memory>

class BatchUpload;
class Dialog_fileselect;
struct FileEntry;
struct FileListReply;
struct TaskListReply;
class InputWatch;
class lumora_fucking;
class Form;
class Form_Green;
class Form_paidui;
class Form_playinfo;
class gift;
class line_ctrl;
class myserial;
class sqlite;
class wssock;
class QStandardItemModel;
class QAction;
class QHTTP;
class QListWidgetItem;
class QMenu;
class QMessageBox;
class QTimer;
class TranscodeJob;
class DeviceJob;
struct FleetHost;
class WeekViewDialog;

namespace Ui
{
class MainWindow;
class SettingsPage;
class PlansPage;
class TasksPage;
class FilesPage;
class GiftPage;
class OverlayPage;
} // namespace Ui

// The control centre's single window. Slots named on_<widget>_<signal> bind to the form's
// widgets by name; each subsystem implements its slots in a source file of its own folder.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Window state shared by the pages.
    QString base_url;
    QString dev_ip4;
    QString dev_ip6;
    QString dev_global;
    QString route_sw;
    QDateTime dev_time;
    int count_down = 9;
    std::unique_ptr<QMessageBox> count_box; // no parent; lives as long as the window
    QTimer *count_timer = nullptr;
    QTimer *clock_timer = nullptr;
    int dev_vs = 0;
    bool dev_vs_known = false; // set by the first configuration reply that carries it
    int pending_vs = 0;
    QByteArray update_key; // must have signed the firmware list; empty: lists are unsigned
    QMap<int, QJsonObject> plan_map;
    int plan_index = 0;
    QString last_dir = QStringLiteral("./");
    QList<TranscodeJob *> upload_jobs; // transcoding uploads still encoding
    QList<DeviceJob *> fleet_jobs;     // device backups and restores still running
    BatchUpload *batch_upload = nullptr;
    Dialog_fileselect *file_picker = nullptr;
    QMenu *task_menu = nullptr;
    QAction *act_alarm = nullptr;
    QAction *act_delete = nullptr;
    QAction *act_start = nullptr;
    QAction *act_stop = nullptr;
    QJsonObject menu_task;
    WeekViewDialog *week_view = nullptr; // made on first use
    // Live broadcast
    QStringList input_names;
    QTimer *input_timer = nullptr;
    InputWatch *input_watch = nullptr; // the inputs, read off this thread
    lumora_fucking *stream_link = nullptr;
    // Live room
    wssock *feed = nullptr;
    std::unique_ptr<myserial> relay_port;
    std::unique_ptr<sqlite> gift_db;
    QMap<int, gift *> gift_map;
    QList<gift *> gift_list;
    QStandardItemModel *gift_model = nullptr;
    line_ctrl *controller = nullptr;
    QTimer *port_timer = nullptr;
    int test_channel = -1; // the channel the relay test button holds closed
    // Overlay windows and their style
    std::unique_ptr<Form_Green> form_green;
    std::unique_ptr<Form_playinfo> form_playinfo;
    std::unique_ptr<Form_paidui> form_paidui;
    std::unique_ptr<Form> form;
    QString style_text_color = QStringLiteral("#83efbd");
    QString style_outline_color = QStringLiteral("white");
    int style_font_size = 24;
    QString preview_image = QStringLiteral("1009.png");
    QString preview_text = QStringLiteral("123456789");

    // Shows the task menu for the item under pos (list coordinates).
    void on_PopupRightMenu(QPoint pos);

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

    // Live broadcast
    void timer_yinyuan();
    void on_pushButton_29_clicked(bool checked);
    void lumorafuckback(int status);
    void in_wave(int wav);

    // Live room
    void on_pushButton_clicked(bool checked);
    void on_pushButton_8_clicked(bool checked);
    void on_pushButton_2_clicked();
    void on_pushButton_10_clicked();
    void on_comboBox_line_activated(int index);
    void on_listView_doubleClicked(const QModelIndex &index);
    void on_pushButton_11_clicked(bool checked);
    void on_pushButton_7_clicked();
    void getinobj(QJsonObject obj);
    void t1_out();
    int get_gfitid(QString name);
    bool is_inaction(int id);
    void re_fluash_giftseting(int td, bool checked);
    void on_checkBox_1_clicked(bool checked);
    void on_checkBox_2_clicked(bool checked);
    void on_checkBox_3_clicked(bool checked);
    void on_checkBox_4_clicked(bool checked);
    void on_checkBox_5_clicked(bool checked);
    void on_checkBox_6_clicked(bool checked);
    void on_checkBox_7_clicked(bool checked);
    void on_checkBox_8_clicked(bool checked);
    void on_comboBox_kind_currentIndexChanged(int index);

    // Overlay windows
    void on_pushButton_zitic_clicked();
    void on_pushButton_mbc_clicked();
    void on_spinBox_zitisize_valueChanged(int arg1);
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_9_clicked();
    void on_pushButton_12_clicked();

    // Sound-card mixer
    void send_cmd(int numid, int v);
    void on_pushButton_27_clicked();
    void initc(QByteArray qby, int c);
    void on_pushButton_save_vol_clicked();
    void on_pushButton__cHeadphone_Source_Playback_Route_clicked();
    void on_pushButton__cHeadphone_Playback_Switch_clicked();
    void on_pushButton__cADC_Mixer_Left_FM_In_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Right_FM_In_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Line_In_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Mic_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Left_Out_Capture_Switch_clicked();
    void on_pushButton__cADC_Mixer_Right_Out_Capture_Switch_clicked();
    void on_pushButton__cLeft_Mixer_FM_In_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Left_DAC_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Line_In_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Mic_In_Playback_Switch_clicked();
    void on_pushButton__cLeft_Mixer_Right_DAC_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_FM_In_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Left_DAC_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Line_In_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Mic_In_Playback_Switch_clicked();
    void on_pushButton__cRight_Mixer_Right_DAC_Playback_Switch_clicked();
    void on_pushButton__cMic_Boost_Volume_clicked();
    void on_pushButton__cADC_Capture_Volume_clicked();
    void on_pushButton__cMic_In_Playback_Volume_clicked();
    void on_pushButton__cDAC_Playback_Volume_clicked();
    void on_pushButton__cLine_In_Playback_Volume_clicked();
    void on_pushButton__cFM_In_Playback_Volume_clicked();
    void on_pushButton__cHeadphone_Playback_Volume_clicked();

    // Firmware
    void on_pushButton_update_clicked();

    // Device configuration backup and restore
    void on_pushButton_backup_clicked();
    void on_pushButton_restore_clicked();

    // Plans
    void on_pushButton_getfangan_clicked();
    void on_pushButton_23_clicked();
    void on_pushButton_add_plantname_clicked();
    void on_pushButton_24_clicked();
    void on_comboBox_plant_1_currentIndexChanged(int index);
    void on_pushButton_33_clicked();
    void on_pushButton_35_clicked();
    void on_pushButton_34_clicked();

    // Tasks
    void on_pushButton_21_clicked();
    void on_pushButton_25_clicked();
    void on_pushButton_28_clicked();
    void on_pushButton_close_detail_clicked();
    void on_listWidget_plant_tasklist_doubleClicked(const QModelIndex &index);
    void on_pushButton_add_task_clicked();
    void on_pushButton_26_clicked();
    void on_pushButton_task_name_clicked();
    void on_pushButton_task_play_mode_clicked();
    void on_pushButton_task_starttime_clicked();
    void on_pushButton_task_endtime_clicked();
    void on_pushButton_task_statu_clicked();
    void on_pushButton_zhou_clicked();
    void on_pushButton_zhou_3_clicked();
    void on_pushButton_37_clicked();
    void on_pushButton_32_clicked();
    void on_pushButton_36_clicked();
    void on_listWidget_taskfiles_doubleClicked(const QModelIndex &index);
    void _select_file_back(QList<QListWidgetItem *> items);
    QString getmask();
    void setmask(QString mask);
    QString getfenqu();
    void setfenqu(QString fenqu);
    void _task_list_initRightMenu();
    void _task_list_taskmenu(QPoint pos);
    void on_pushButton_weekview_clicked();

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
    // A request client wired to the dispatcher and the network-error box.
    QHTTP *request();
    // base_url + endpoint; empty (the request fails at once, without any name lookup)
    // while no device address is configured.
    QString deviceUrl(const QString &endpoint) const;

    Ui::SettingsPage &settingsUi() const;
    Ui::PlansPage &plansUi() const;
    Ui::TasksPage &tasksUi() const;
    Ui::FilesPage &filesUi() const;
    Ui::GiftPage &giftUi() const;
    Ui::OverlayPage &overlayUi() const;

    // Reply effects, by request code (see hp_over).
    void afterPlanAdded(const QJsonObject &o, int code);
    void applyPlanList(const QJsonObject &o, int code);
    void afterSettingSaved(const QJsonObject &o, int code);
    void applyConfig(const QJsonObject &o, int code);
    void showZoneReply(const QJsonObject &o, int code);
    void readMixer(const QJsonObject &o, int code);
    void logMixerSet(const QJsonObject &o, int code);
    void checkFirmware(const QJsonObject &o, int code);
    void afterFirmwareCommand(const QJsonObject &o, int code);
    void showFileList(const QJsonObject &o, int code);
    void afterUpload(const QJsonObject &o, int code);
    void afterDelete(const QJsonObject &o, int code);
    void showPicker(const QJsonObject &o, int code);
    void afterTaskAdded(const QJsonObject &o, int code);
    void showTaskList(const QJsonObject &o, int code);
    void afterTaskCommand(const QJsonObject &o, int code);

    void fillPlanSelectors(const QJsonArray &list);
    QJsonObject selectedPlan() const;
    void saveSetting(const QString &key, const QString &value);
    void saveAddress(const QString &key, const QString &text, bool valid, QString &member,
                     const QString &route);

    void fillInputs();

    // Live room
    void buildLiveRoom();
    void fadeWorkLog();
    void buildOverlays();
    void previewStyle();
    // Closing the window ends the live room: no relay stays closed, no overlay stays up.
    void endLiveRoom();
    void closeOverlays();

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
    bool showTaskListReply(const QByteArray &data, int code);
    void fillFileList(const FileListReply &reply, int code);
    void fillTaskList(const TaskListReply &reply, int code);

    void applyMixerControl(int numid, const char *widget);

    // Backup and restore: the device job runs on its own; its end is shown in a box.
    bool fleetHost(FleetHost *host);
    void runFleetJob(DeviceJob *job, const std::function<void(DeviceJob *)> &done);

    // Task page
    void editTask(const QString &field, const QByteArray &value);
    bool taskNamed() const;
    QByteArray taskFilesField() const;
    void openTask(const QJsonObject &task);

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<QHTTP> parser;
};
