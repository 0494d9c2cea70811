#pragma once

#include <QList>
#include <QObject>

#include <functional>

class DeviceJob;
class DeviceSession;
struct FleetHost;
class QWidget;

// Backup and restore of the window's device, through the same device jobs as lumoractl. Each
// job runs on its own; its end is shown in a box of the page that asked.
class BackupButtons : public QObject
{
    Q_OBJECT
public:
    explicit BackupButtons(QWidget *page);
    void setSession(DeviceSession *s) { session = s; }
    // Where the file dialogs open.
    void setFolder(std::function<QString()> f) { folder = std::move(f); }

    void backup();
    void restore();

signals:
    // A restore ended (done or not): the device's plans may have changed.
    void restored();

private:
    bool fleetHost(FleetHost *host);
    // False, after saying so, when the window's device is no longer host.
    bool stillTheDevice(const FleetHost &host);
    void runFleetJob(DeviceJob *job, const std::function<void(DeviceJob *)> &done);

    QWidget *page;
    DeviceSession *session = nullptr;
    std::function<QString()> folder = [] { return QStringLiteral("./"); };
    QList<DeviceJob *> fleet_jobs; // still running
    bool restoring = false;        // a restore is being asked about or runs
};
