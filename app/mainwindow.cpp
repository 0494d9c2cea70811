#include "app/mainwindow.h"

#include "app/logging.h"
#include "app/navigation.h"
#include "app/prompts.h"
#include "broadcast/inputwatch.h"
#include "deviceapi/listsignature.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/settingsfiles.h"
#include "devicecfg/settingspage.h"
#include "files/filespage.h"
#include "liveroom/giftpage.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/myserial.h"
#include "liveroom/sqlite.h"
#include "overlays/overlaypage.h"
#include "overlays/overlays.h"
#include "plans/dialog_fileselect.h"
#include "plans/planspage.h"
#include "plans/taskspage.h"
#include "ui_mainwindow.h"

#include <QIntValidator>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(qml);

    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(2);
    ui->widget_2->hide();
    filesUi().progressBar_upload->hide();
    filesUi().progressBar_upload->setValue(0);
    filesUi().label_updateinfo->hide();

    buildLiveRoom();
    buildOverlays();

    parser = std::make_unique<QHTTP>();
    fadeWorkLog();

    left_init();
    ip_config_init();
    init_base_LM();
    last_dir = QStringLiteral("./");

    plansUi().widget_add_plant->hide();
    plansUi().lineEdit_add_plant->setEnabled(true);

    update_key = builtInUpdateKey();

    file_picker = new Dialog_fileselect(this);
    connect(file_picker, &Dialog_fileselect::back_fileitem, this, &MainWindow::_select_file_back);

    on_pushButton_getfangan_clicked();

    tasksUi().taskdetail->hide();
    tasksUi().label_taskid->hide();
    tasksUi().listWidget_plant_tasklist->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tasksUi().listWidget_plant_tasklist, &QWidget::customContextMenuRequested, this,
            &MainWindow::_task_list_taskmenu);
    _task_list_initRightMenu();

    settingsUi().lineEdit_lm_ip_fuwuduankou->setValidator(new QIntValidator(80, 65534, this));
    settingsUi().lineEdit_lm_ip->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}"
                                          "(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$")),
        this));

    input_watch = new InputWatch(this);
    fillInputs();
    input_timer = new QTimer(this);
    input_timer->setInterval(1000);
    connect(input_timer, &QTimer::timeout, this, &MainWindow::timer_yinyuan);
    input_timer->start();
    ui->progressBar_pcm->setValue(0);

    writeLauncherSettings();

    ui->label_rtc->hide();
    settingsUi().lineEdit_lm_ip_sn->show();
    settingsUi().lineEdit_lm_ip_updateurl->hide();
    settingsUi().pushButton_sn->hide();
    settingsUi().pushButton_sn_2->hide();

    count_box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("提示"),
                                              QStringLiteral("%1 秒  修改成功 ").arg(count_down));
    count_timer = new QTimer(this);
    count_timer->setInterval(1000);
    connect(count_timer, &QTimer::timeout, this, &MainWindow::timerOut);

    clock_timer = new QTimer(this);
    clock_timer->setInterval(1000);
    connect(clock_timer, &QTimer::timeout, this, &MainWindow::timerOut2);

    filesUi().label_71->hide();
    buildBatchUpload();
}

MainWindow::~MainWindow()
{
    stopUploads(); // no encoder may report to a window that is going away
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The overlays would keep the program running with the relays still driven by the feed.
    closeOverlays();
    endLiveRoom();
    QMainWindow::closeEvent(event);
}

void MainWindow::on_pushButton_close_clicked()
{
    close();
}

void MainWindow::on_pushButton_mini_clicked()
{
    showMinimized();
}

void MainWindow::left_init()
{
    ui->listWidget_menun->setStyleSheet(
        QStringLiteral("QListWidget{border:none; padding-left:15px; color:white; font-size:15px;"
                       " font-family:\"微软雅黑\";}"
                       "QListWidget::item{padding-top:8px; padding-bottom:10px; padding-left:10px;"
                       " padding-right:10px;}"
                       "QListWidget::item:hover{background:rgb(39, 109, 80);}"
                       "QListWidget::item:selected{background:rgb(39, 109, 80);}"));
    const QIcon icon(QStringLiteral(":/guanlian.png"));
    for (const char *text :
         {"设备信息设置", "方案任务配置", "方案相关配置", "定时器声卡配置", "文件上传"})
        ui->listWidget_menun->addItem(new QListWidgetItem(icon, QString::fromUtf8(text)));
}

void MainWindow::on_listWidget_menun_clicked(const QModelIndex &)
{
    const QListWidgetItem *current = ui->listWidget_menun->currentItem();
    const QString text = current ? current->text() : QString();
    qCDebug(lcApp) << text;
    const NavigationTarget target = navigationTarget(text);
    if (!target.matched)
        return;
    switch (target.request) {
    case NavigationTarget::DeviceConfig:
        on_pushButton_71_clicked();
        break;
    case NavigationTarget::PlanList:
        on_pushButton_getfangan_clicked();
        break;
    case NavigationTarget::FileList:
        flash_filelist();
        break;
    case NavigationTarget::None:
        break;
    }
    ui->stackedWidget->setCurrentIndex(target.page);
}

void MainWindow::error(QNetworkReply::NetworkError, int)
{
    Prompts::information(this, QStringLiteral("错误"), QStringLiteral("无法访问 网络设备"));
}

void MainWindow::hp_over(QByteArray data, int code)
{
    using Effect = void (MainWindow::*)(const QJsonObject &, int);
    static const QMap<int, Effect> effects = {
        {RequestCode::FileList, &MainWindow::showFileList},
        {RequestCode::Upload, &MainWindow::afterUpload},
        {RequestCode::FileListSilent, &MainWindow::showFileList},
        {RequestCode::DeleteFile, &MainWindow::afterDelete},
        {RequestCode::PlanList, &MainWindow::applyPlanList},
        {RequestCode::AddPlan, &MainWindow::afterPlanAdded},
        {RequestCode::DeletePlan, &MainWindow::applyPlanList},
        {RequestCode::RenamePlan, &MainWindow::applyPlanList},
        {RequestCode::PlanStatus, &MainWindow::applyPlanList},
        {RequestCode::PlanDates, &MainWindow::applyPlanList},
        {RequestCode::PickerFileList, &MainWindow::showPicker},
        {RequestCode::AddTask, &MainWindow::afterTaskAdded},
        {RequestCode::PlanTasks, &MainWindow::showTaskList},
        {RequestCode::AllTasks, &MainWindow::showTaskList},
        {RequestCode::EditTask, &MainWindow::afterTaskCommand},
        {RequestCode::SaveSetting, &MainWindow::afterSettingSaved},
        {RequestCode::Config, &MainWindow::applyConfig},
        {RequestCode::MixerRead, &MainWindow::readMixer},
        {RequestCode::MixerSet, &MainWindow::logMixerSet},
        {RequestCode::ZoneOutputs, &MainWindow::showZoneReply},
        {RequestCode::StartTask, &MainWindow::afterTaskCommand},
        {RequestCode::StopTask, &MainWindow::afterTaskCommand},
        {RequestCode::AlarmTask, &MainWindow::afterTaskCommand},
        {RequestCode::FirmwareList, &MainWindow::checkFirmware},
        {RequestCode::FirmwareUpdate, &MainWindow::afterFirmwareCommand},
    };
    // The long lists are read straight from the reply: building a document of ten thousand
    // entries first would cost more than filling the list.
    using ListEffect = bool (MainWindow::*)(const QByteArray &, int);
    static const QMap<int, ListEffect> listEffects = {
        {RequestCode::FileList, &MainWindow::showFileListReply},
        {RequestCode::FileListSilent, &MainWindow::showFileListReply},
        {RequestCode::PlanTasks, &MainWindow::showTaskListReply},
        {RequestCode::AllTasks, &MainWindow::showTaskListReply},
    };
    if (const ListEffect listEffect = listEffects.value(code))
        if ((this->*listEffect)(data, code))
            return;
    const ReplyVerdict verdict = checkReply(parser->parseReply(data), code);
    if (verdict.showBox)
        Prompts::information(this, QStringLiteral("返回信息"), verdict.text);
    if (!verdict.proceed)
        return;
    if (const Effect effect = effects.value(code))
        (this->*effect)(verdict.obj, code);
}

QHTTP *MainWindow::request()
{
    auto *client = new QHTTP(this);
    connect(client, QOverload<QByteArray, int>::of(&QHTTP::over), this, &MainWindow::hp_over);
    connect(client, &QHTTP::error, this, &MainWindow::error);
    return client;
}

QString MainWindow::deviceUrl(const QString &endpoint) const
{
    return baseUrlNamesDevice(base_url) ? base_url + endpoint : QString();
}

Ui::SettingsPage &MainWindow::settingsUi() const
{
    return ui->stackedWidgetPage4->ui;
}

Ui::PlansPage &MainWindow::plansUi() const
{
    return ui->stackedWidgetPage5->ui;
}

Ui::TasksPage &MainWindow::tasksUi() const
{
    return ui->stackedWidgetPage3->ui;
}

Ui::FilesPage &MainWindow::filesUi() const
{
    return ui->stackedWidgetPage8->ui;
}

Ui::GiftPage &MainWindow::giftUi() const
{
    return ui->stackedWidgetPage1->ui;
}

Ui::OverlayPage &MainWindow::overlayUi() const
{
    return ui->stackedWidgetPage2->ui;
}
