#include "app/mainwindow.h"

#include "app/logging.h"
#include "app/navigation.h"
#include "app/prompts.h"
#include "broadcast/broadcastpanel.h"
#include "deviceapi/listsignature.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/mixerpage.h"
#include "devicecfg/settingsfiles.h"
#include "devicecfg/settingspage.h"
#include "files/filespage.h"
#include "liveroom/giftpage.h"
#include "overlays/overlaypage.h"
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

    overlayPage()->buildOverlays(giftPage()->controller(), giftPage()->giftDatabase());
    parser = std::make_unique<QHTTP>();

    left_init();
    openSession(DeviceAddress());
    ip_config_init();
    init_base_LM();
    last_dir = QStringLiteral("./");

    update_key = builtInUpdateKey();

    plansPage()->on_pushButton_getfangan_clicked();

    settingsUi().lineEdit_lm_ip_fuwuduankou->setValidator(new QIntValidator(80, 65534, this));
    settingsUi().lineEdit_lm_ip->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}"
                                          "(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$")),
        this));

    broadcastPanel()->setAddressSource([this] { return ip_config_init(); });

    writeLauncherSettings();

    settingsUi().lineEdit_lm_ip_sn->show();
    settingsUi().lineEdit_lm_ip_updateurl->hide();
    settingsUi().pushButton_sn->hide();
    settingsUi().pushButton_sn_2->hide();

    count_box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("提示"),
                                              QStringLiteral("%1 秒  修改成功 ").arg(count_down));
    count_timer = new QTimer(this);
    count_timer->setInterval(1000);
    connect(count_timer, &QTimer::timeout, this, &MainWindow::timerOut);

    filesUi().label_71->hide();
    buildBatchUpload();
}

MainWindow::~MainWindow()
{
    stopUploads(); // no encoder may report to a window that is going away
}

void MainWindow::openSession(const DeviceAddress &address)
{
    device = std::make_unique<DeviceSession>(address);
    connect(device.get(), &DeviceSession::replied, this, &MainWindow::hp_over);
    connect(device.get(), &DeviceSession::failed, this, &MainWindow::error);
    connect(device.get(), &DeviceSession::clockTicked, this, &MainWindow::timerOut2);
    plansPage()->setSession(device.get());
    tasksPage()->setSession(device.get());
    mixerPage()->setSession(device.get());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The overlays would keep the program running with the relays still driven by the feed.
    overlayPage()->closeOverlays();
    giftPage()->endLiveRoom();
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
        plansPage()->on_pushButton_getfangan_clicked();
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
    using Effect = std::function<void(const QJsonObject &, int)>;
    auto on = [](auto *page, auto effect) -> Effect {
        return [page, effect](const QJsonObject &o, int c) { (page->*effect)(o, c); };
    };
    const QMap<int, Effect> effects = {
        {RequestCode::FileList, on(this, &MainWindow::showFileList)},
        {RequestCode::Upload, on(this, &MainWindow::afterUpload)},
        {RequestCode::FileListSilent, on(this, &MainWindow::showFileList)},
        {RequestCode::DeleteFile, on(this, &MainWindow::afterDelete)},
        {RequestCode::PlanList, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::AddPlan, on(plansPage(), &PlansPage::afterPlanAdded)},
        {RequestCode::DeletePlan, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::RenamePlan, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::PlanStatus, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::PlanDates, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::PickerFileList, on(this, &MainWindow::showPicker)},
        {RequestCode::AddTask, on(tasksPage(), &TasksPage::afterTaskAdded)},
        {RequestCode::PlanTasks, on(tasksPage(), &TasksPage::showTaskList)},
        {RequestCode::AllTasks, on(tasksPage(), &TasksPage::showTaskList)},
        {RequestCode::EditTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::SaveSetting, on(this, &MainWindow::afterSettingSaved)},
        {RequestCode::Config, on(this, &MainWindow::applyConfig)},
        {RequestCode::MixerRead, on(mixerPage(), &MixerPage::readMixer)},
        {RequestCode::MixerSet, on(mixerPage(), &MixerPage::logMixerSet)},
        {RequestCode::ZoneOutputs, on(this, &MainWindow::showZoneReply)},
        {RequestCode::StartTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::StopTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::AlarmTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::FirmwareList, on(this, &MainWindow::checkFirmware)},
        {RequestCode::FirmwareUpdate, on(this, &MainWindow::afterFirmwareCommand)},
    };
    // The long lists are read straight from the reply: building a document of ten thousand
    // entries first would cost more than filling the list.
    using ListEffect = std::function<bool(const QByteArray &, int)>;
    auto list = [](auto *page, auto effect) -> ListEffect {
        return [page, effect](const QByteArray &d, int c) { return (page->*effect)(d, c); };
    };
    const QMap<int, ListEffect> listEffects = {
        {RequestCode::FileList, list(this, &MainWindow::showFileListReply)},
        {RequestCode::FileListSilent, list(this, &MainWindow::showFileListReply)},
        {RequestCode::PlanTasks, list(tasksPage(), &TasksPage::showTaskListReply)},
        {RequestCode::AllTasks, list(tasksPage(), &TasksPage::showTaskListReply)},
    };
    if (const ListEffect listEffect = listEffects.value(code))
        if (listEffect(data, code))
            return;
    const ReplyVerdict verdict = checkReply(parser->parseReply(data), code);
    if (verdict.showBox)
        Prompts::information(this, QStringLiteral("返回信息"), verdict.text);
    if (!verdict.proceed)
        return;
    if (const Effect effect = effects.value(code))
        effect(verdict.obj, code);
}

QHTTP *MainWindow::request()
{
    return device->request();
}

QString MainWindow::deviceUrl(const QString &endpoint) const
{
    return device->url(endpoint);
}

Ui::SettingsPage &MainWindow::settingsUi() const
{
    return ui->stackedWidgetPage4->ui;
}

Ui::FilesPage &MainWindow::filesUi() const
{
    return ui->stackedWidgetPage8->ui;
}

BroadcastPanel *MainWindow::broadcastPanel() const
{
    return ui->widget_broadcast;
}

GiftPage *MainWindow::giftPage() const
{
    return ui->stackedWidgetPage1;
}

OverlayPage *MainWindow::overlayPage() const
{
    return ui->stackedWidgetPage2;
}

TasksPage *MainWindow::tasksPage() const
{
    return ui->stackedWidgetPage3;
}

PlansPage *MainWindow::plansPage() const
{
    return ui->stackedWidgetPage5;
}

MixerPage *MainWindow::mixerPage() const
{
    return ui->stackedWidgetPage6;
}
