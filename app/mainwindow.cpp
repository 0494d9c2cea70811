#include "app/mainwindow.h"

#include "app/navigation.h"
#include "broadcast/broadcastpanel.h"
#include "deviceapi/devicesession.h"
#include "deviceapi/listsignature.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"
#include "devicecfg/configreply.h"
#include "devicecfg/firmwareupdate.h"
#include "devicecfg/mixerpage.h"
#include "devicecfg/settingsfiles.h"
#include "devicecfg/settingspage.h"
#include "files/filespage.h"
#include "fleet/hosts.h"
#include "fleetview/fleetwindow.h"
#include "liveroom/giftpage.h"
#include "overlays/overlaypage.h"
#include "plans/planspage.h"
#include "plans/taskspage.h"
#include "ui_mainwindow.h"
#include "widgets/prompts.h"
#include "widgets/sheetshades.h"

#include <QLabel>
#include <QListWidgetItem>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(qml);

    ui->setupUi(this);
    keepSheetShades(this);
    ui->stackedWidget->setCurrentIndex(2);
    ui->widget_2->hide();

    overlayPage()->buildOverlays(giftPage()->controller(), giftPage()->giftDatabase());
    parser = std::make_unique<QHTTP>();

    left_init();
    openSession(DeviceAddress());
    clockText = ui->label_timer->text();
    connect(settingsPage(), &SettingsPage::addressChanged, this, &MainWindow::openSession);
    connect(settingsPage(), &SettingsPage::fleetViewRequested, this, &MainWindow::showFleet);
    connect(settingsPage(), &SettingsPage::restored, plansPage(),
            &PlansPage::on_pushButton_getfangan_clicked);
    plansPage()->setFleetChoice(
        [this] { return fleetWindow ? fleetWindow->selectedHosts() : QList<FleetHost>(); });
    settingsPage()->setFolder([this] { return filesPage()->lastDir(); });
    settingsPage()->ip_config_init();
    settingsPage()->init_base_LM();
    settingsPage()->firmware()->setUpdateKey(builtInUpdateKey());

    // The live broadcast goes to the host the window talks to, whatever its route.
    broadcastPanel()->setAddressSource([this] {
        FleetHost host;
        return hostFromBaseUrl(device->url(QString()), &host) ? host.host : QStringLiteral("NONE");
    });

    writeLauncherSettings();

    // From here on another device is read as this first one is.
    started = true;
    if (baseUrlNamesDevice(device->address().baseUrl))
        readDevice();
    else
        settingsPage()->askForAddress();
}

// Defined here, where the types held by the unique_ptr members are complete; in the header they
// are only declared and could not be deleted.
MainWindow::~MainWindow() = default;

void MainWindow::openSession(const DeviceAddress &address)
{
    if (device) {
        DeviceSession *old = device.release();
        old->setParent(this); // goes with the window at the latest
        old->retire();
    }
    device = std::make_unique<DeviceSession>(address);
    connect(device.get(), &DeviceSession::replied, this, &MainWindow::hp_over);
    connect(device.get(), &DeviceSession::failed, this, &MainWindow::error);
    connect(device.get(), &DeviceSession::clockTold, ui->label_timer, &QLabel::setText);
    connect(device.get(), &DeviceSession::clockTicked, this,
            [this](const QDateTime &now) { ui->label_timer->setText(now.toString(clockFormat)); });
    // Every page drops what it showed of the previous device.
    ui->label_timer->setText(clockText);
    plansPage()->setSession(device.get());
    tasksPage()->setSession(device.get());
    mixerPage()->setSession(device.get());
    settingsPage()->setSession(device.get());
    filesPage()->setSession(device.get());
    if (started && baseUrlNamesDevice(address.baseUrl))
        readDevice();
}

void MainWindow::readDevice()
{
    plansPage()->on_pushButton_getfangan_clicked();
}

void MainWindow::showFleet()
{
    // Made once and kept as a child of the window; later requests bring the same list forward.
    // show() alone would not lift a list that is already open behind other windows.
    if (!fleetWindow) {
        fleetWindow = new FleetWindow(QStringLiteral("fleet.txt"), this);
        connect(fleetWindow, &FleetWindow::openRequested, this, &MainWindow::openFleetDevice);
    }
    fleetWindow->show();
    fleetWindow->raise();
    fleetWindow->activateWindow();
}

void MainWindow::openFleetDevice(const FleetHost &host)
{
    QString why;
    // On refusal the reason is shown over the device list, which stays in front; on success the
    // main window comes forward instead.
    if (!settingsPage()->openDevice(host, &why)) {
        Prompts::information(fleetWindow, QStringLiteral("设备列表"), why);
        return;
    }
    raise();
    activateWindow();
}

// Can run more than once: main also calls close() on aboutToQuit, and Qt sends the event even to a
// window already hidden. Each step here therefore has to bear being repeated.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // The overlays would keep the program running with the relays still driven by the feed.
    overlayPage()->closeOverlays();
    giftPage()->endLiveRoom();
    if (fleetWindow)
        fleetWindow->close();
    QMainWindow::closeEvent(event);
}

// Bound by its name through setupUi, so renaming the slot or the button breaks the link without a
// compile error. close() goes through closeEvent; minimizing does not, so overlays and relays
// carry on.
void MainWindow::on_pushButton_close_clicked()
{
    close();
}

void MainWindow::on_pushButton_mini_clicked()
{
    showMinimized();
}

// Appends to the list, so a second call would double the entries.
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
    // Each text must start with a prefix from the table in navigationTarget, otherwise clicking it
    // does nothing. 方案任务配置, for example, is found through 方案任务.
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
    // Without a device address there is nobody to ask.
    const bool device_known = baseUrlNamesDevice(device->address().baseUrl);
    switch (device_known ? target.request : NavigationTarget::None) {
    case NavigationTarget::DeviceConfig:
        settingsPage()->on_pushButton_71_clicked();
        break;
    case NavigationTarget::PlanList:
        plansPage()->on_pushButton_getfangan_clicked();
        break;
    case NavigationTarget::FileList:
        filesPage()->flash_filelist();
        break;
    case NavigationTarget::None:
        break;
    }
    ui->stackedWidget->setCurrentIndex(target.page);
}

void MainWindow::error(QNetworkReply::NetworkError, int code)
{
    // Before any address is set a device request goes nowhere: what is missing is the device,
    // not the network (the update service's list is asked of a server of its own).
    if (code != RequestCode::FirmwareList && !baseUrlNamesDevice(device->address().baseUrl)) {
        Prompts::information(this, QStringLiteral("返回信息"), noDeviceText());
        settingsPage()->askForAddress();
        return;
    }
    Prompts::information(this, QStringLiteral("错误"), QStringLiteral("无法访问 网络设备"));
}

void MainWindow::hp_over(QByteArray data, int code)
{
    using Effect = std::function<void(const QJsonObject &, int)>;
    auto on = [](auto *page, auto effect) -> Effect {
        return [page, effect](const QJsonObject &o, int c) { (page->*effect)(o, c); };
    };
    const QMap<int, Effect> effects = {
        {RequestCode::FileList, on(filesPage(), &FilesPage::showFileList)},
        {RequestCode::Upload, on(filesPage(), &FilesPage::afterUpload)},
        {RequestCode::FileListSilent, on(filesPage(), &FilesPage::showFileList)},
        {RequestCode::DeleteFile, on(filesPage(), &FilesPage::afterDelete)},
        {RequestCode::PlanList, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::AddPlan, on(plansPage(), &PlansPage::afterPlanAdded)},
        {RequestCode::DeletePlan, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::RenamePlan, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::PlanStatus, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::PlanDates, on(plansPage(), &PlansPage::applyPlanList)},
        {RequestCode::PickerFileList,
         [this](const QJsonObject &o, int) {
             const QList<QListWidgetItem *> items = filesPage()->pickerItems(o);
             if (!items.isEmpty())
                 tasksPage()->showPicker(items);
         }},
        {RequestCode::AddTask, on(tasksPage(), &TasksPage::afterTaskAdded)},
        {RequestCode::PlanTasks, on(tasksPage(), &TasksPage::showTaskList)},
        {RequestCode::AllTasks, on(tasksPage(), &TasksPage::showTaskList)},
        {RequestCode::EditTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::SaveSetting, on(settingsPage(), &SettingsPage::afterSettingSaved)},
        {RequestCode::Config, on(settingsPage(), &SettingsPage::applyConfig)},
        {RequestCode::MixerRead, on(mixerPage(), &MixerPage::readMixer)},
        {RequestCode::MixerSet, on(mixerPage(), &MixerPage::logMixerSet)},
        {RequestCode::ZoneOutputs, on(settingsPage(), &SettingsPage::showZoneReply)},
        {RequestCode::StartTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::StopTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::AlarmTask, on(tasksPage(), &TasksPage::afterTaskCommand)},
        {RequestCode::FirmwareList, on(settingsPage()->firmware(), &FirmwareUpdate::checkFirmware)},
        {RequestCode::FirmwareUpdate,
         on(settingsPage()->firmware(), &FirmwareUpdate::afterFirmwareCommand)},
    };
    // The long lists are read straight from the reply: building a document of ten thousand
    // entries first would cost more than filling the list.
    using ListEffect = std::function<bool(const QByteArray &, int)>;
    auto list = [](auto *page, auto effect) -> ListEffect {
        return [page, effect](const QByteArray &d, int c) { return (page->*effect)(d, c); };
    };
    const QMap<int, ListEffect> listEffects = {
        {RequestCode::FileList, list(filesPage(), &FilesPage::showFileListReply)},
        {RequestCode::FileListSilent, list(filesPage(), &FilesPage::showFileListReply)},
        {RequestCode::PlanTasks, list(tasksPage(), &TasksPage::showTaskListReply)},
        {RequestCode::AllTasks, list(tasksPage(), &TasksPage::showTaskListReply)},
    };
    if (const ListEffect listEffect = listEffects.value(code))
        if (listEffect(data, code))
            return;
    const ReplyVerdict verdict = checkReply(parser->parseReply(data), code);
    // An upload whose reply cannot be read is over all the same.
    if (!verdict.proceed && code == RequestCode::Upload)
        filesPage()->uploadUnanswered();
    if (verdict.showBox)
        Prompts::information(this, QStringLiteral("返回信息"), verdict.text);
    if (!verdict.proceed)
        return;
    if (const Effect effect = effects.value(code))
        effect(verdict.obj, code);
}

BroadcastPanel *MainWindow::broadcastPanel() const
{
    return ui->widget_broadcast;
}

// The page getters are the one place that ties a page class to its object name in the form. The
// widgets belong to the window's widget tree, so callers must not delete them.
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

SettingsPage *MainWindow::settingsPage() const
{
    return ui->stackedWidgetPage4;
}

PlansPage *MainWindow::plansPage() const
{
    return ui->stackedWidgetPage5;
}

MixerPage *MainWindow::mixerPage() const
{
    return ui->stackedWidgetPage6;
}

FilesPage *MainWindow::filesPage() const
{
    return ui->stackedWidgetPage8;
}
