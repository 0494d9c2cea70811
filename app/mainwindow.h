#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QModelIndex>
#include <QNetworkReply>

#include <memory>

class BroadcastPanel;
class DeviceSession;
struct DeviceAddress;
class FilesPage;
class FleetWindow;
struct FleetHost;
class GiftPage;
class MixerPage;
class OverlayPage;
class PlansPage;
class QHTTP;
class SettingsPage;
class TasksPage;

namespace Ui
{
class MainWindow;
} // namespace Ui

// The control centre's single window: the frame, the navigation between the pages, and the
// reply dispatch that routes each device reply to the page that asked for it. The pages hold
// their own state and slots; the window composes them around one device session.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The device this window manages, and the pages that talk to it.
    DeviceSession *session() const { return device.get(); }

public slots:
    void on_pushButton_close_clicked();
    void on_pushButton_mini_clicked();
    void left_init();
    void on_listWidget_menun_clicked(const QModelIndex &index);
    void error(QNetworkReply::NetworkError er, int code);
    void hp_over(QByteArray data, int code);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Makes `address` the window's device: a new session the pages talk to, and once the
    // window is built, the device read as at start-up.
    void openSession(const DeviceAddress &address);
    void readDevice();
    // The list of all devices, made when first asked for.
    void showFleet();
    void openFleetDevice(const FleetHost &host);

    BroadcastPanel *broadcastPanel() const;
    GiftPage *giftPage() const;
    OverlayPage *overlayPage() const;
    TasksPage *tasksPage() const;
    SettingsPage *settingsPage() const;
    PlansPage *plansPage() const;
    MixerPage *mixerPage() const;
    FilesPage *filesPage() const;

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<QHTTP> parser;
    std::unique_ptr<DeviceSession> device;
    FleetWindow *fleetWindow = nullptr; // a window of its own, closed with this one
    QString clockText;                  // the clock label before any device told its time
    bool started = false;               // the start-up sequence has run
};
