#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QNetworkReply>

#include <memory>

class QHTTP;
class QMessageBox;
class QTimer;

namespace Ui {
class MainWindow;
class SettingsPage;
class PlansPage;
class TasksPage;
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
    QMessageBox *count_box = nullptr;
    QTimer *count_timer = nullptr;
    QTimer *clock_timer = nullptr;
    int dev_vs = 0;
    QMap<int, QJsonObject> plan_map;
    int plan_index = 0;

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

    // Plans
    void on_pushButton_getfangan_clicked();
    void on_pushButton_23_clicked();
    void on_pushButton_add_plantname_clicked();
    void on_pushButton_24_clicked();
    void on_comboBox_plant_1_currentIndexChanged(int index);
    void on_pushButton_33_clicked();
    void on_pushButton_35_clicked();
    void on_pushButton_34_clicked();

    // Audio files
    void flash_filelist();

private:
    // A request client wired to the dispatcher and the network-error box.
    QHTTP *request();
    // base_url + endpoint; empty (the request fails at once, without any name lookup)
    // while no device address is configured.
    QString deviceUrl(const QString &endpoint) const;

    Ui::SettingsPage &settingsUi() const;
    Ui::PlansPage &plansUi() const;
    Ui::TasksPage &tasksUi() const;

    // Reply effects, by request code (see hp_over).
    void afterPlanAdded(const QJsonObject &o, int code);
    void applyPlanList(const QJsonObject &o, int code);
    void afterSettingSaved(const QJsonObject &o, int code);
    void applyConfig(const QJsonObject &o, int code);
    void showZoneReply(const QJsonObject &o, int code);

    void fillPlanSelectors(const QJsonArray &list);
    QJsonObject selectedPlan() const;
    void saveSetting(const QString &key, const QString &value);
    void saveAddress(const QString &key, const QString &text, bool valid, QString &member,
                     const QString &route);

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<QHTTP> parser;
};
