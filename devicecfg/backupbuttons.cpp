// Backup and restore of the device's configuration from the settings page, through the same
// device jobs as lumoractl.
#include "devicecfg/backupbuttons.h"

#include "deviceapi/devicesession.h"
#include "fleet/backupfile.h"
#include "fleet/devicejob.h"
#include "fleet/hosts.h"
#include "fleet/restoreplan.h"
#include "fleet/restorereport.h"
#include "widgets/prompts.h"

#include <QDir>
#include <QFileInfo>

namespace
{

const int jobTimeoutMs = 10000;

} // namespace

BackupButtons::BackupButtons(QWidget *page) : QObject(page), page(page) {}

// Takes the session's address as it is at this moment; later switches don't alter the filled host.
// On false the operator has already been told, so callers just return.
bool BackupButtons::fleetHost(FleetHost *host)
{
    if (hostFromBaseUrl(session->url(QString()), host))
        return true;
    Prompts::information(page, QStringLiteral("返回信息"), QStringLiteral("请先设置设备IP地址"));
    return false;
}

// On false this has cleared restoring and shown the message, so callers only return. Call it only
// before the real restore job starts, because the text promises that nothing was changed. An
// address that no longer parses counts as another device.
bool BackupButtons::stillTheDevice(const FleetHost &host)
{
    FleetHost now;
    if (hostFromBaseUrl(session->url(QString()), &now) && now == host)
        return true;
    restoring = false;
    Prompts::information(
        page, QStringLiteral("返回信息"),
        QStringLiteral("恢复已取消：窗口已换到另一台设备，%1 未做任何修改").arg(host.display()));
    return false;
}

void BackupButtons::runFleetJob(DeviceJob *job, const std::function<void(DeviceJob *)> &done)
{
    job->setTimeout(jobTimeoutMs);
    fleet_jobs.append(job);
    // Connected before start(), so a job that finishes at once is still noticed. done() may read
    // the job after deleteLater(), because the deletion waits until control is back in the event
    // loop.
    connect(job, &DeviceJob::finished, this, [this, job, done] {
        fleet_jobs.removeOne(job);
        job->deleteLater();
        done(job);
    });
    job->start();
}

void BackupButtons::backup()
{
    FleetHost host;
    if (!fleetHost(&host))
        return;
    const QString path =
        Prompts::saveFileName(QStringLiteral("备份设备配置"), folder(), QStringLiteral("*.json"));
    if (path.isEmpty())
        return;
    // The host was fixed before the file dialog opened, so the backup comes from the device that
    // was current when the operator asked.
    runFleetJob(new BackupJob(host, this), [this, path](DeviceJob *job) {
        if (!job->succeeded()) {
            Prompts::information(page, QStringLiteral("返回信息"),
                                 QStringLiteral("备份失败：") + job->error());
            return;
        }
        // The cast holds because this callback only ever receives the BackupJob created above.
        const QJsonObject doc = static_cast<BackupJob *>(job)->document();
        QString why;
        if (!saveBackup(path, doc, &why)) {
            Prompts::information(page, QStringLiteral("返回信息"),
                                 QStringLiteral("备份失败：") + why);
            return;
        }
        // A count absent from the result is shown as 0.
        const QJsonObject r = job->result();
        Prompts::information(page, QStringLiteral("返回信息"),
                             QStringLiteral("备份完成：%1\n方案 %2 个，任务 %3 个，文件 %4 个")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(r.value("plans").toInt())
                                 .arg(r.value("tasks").toInt())
                                 .arg(r.value("files").toInt()));
    });
}

void BackupButtons::restore()
{
    // restoring covers the preview, the question and the real run. Any new exit from those steps
    // must clear it, or later restores are turned away here.
    if (restoring) {
        Prompts::information(page, QStringLiteral("返回信息"),
                             QStringLiteral("恢复正在进行，请等它结束"));
        return;
    }
    FleetHost host;
    if (!fleetHost(&host))
        return;
    const QString path =
        Prompts::openFileName(QStringLiteral("恢复设备配置"), folder(), QStringLiteral("*.json"));
    if (path.isEmpty())
        return;
    QJsonObject doc;
    const QString problem = loadBackup(path, &doc);
    if (!problem.isEmpty()) {
        Prompts::information(page, QStringLiteral("返回信息"),
                             QStringLiteral("恢复失败：") + problem);
        return;
    }
    // Audio files kept beside the backup are uploaded when the device lacks them. The
    // operator sees what would change, and on which device, before anything is sent.
    RestoreOptions options;
    options.localFiles = localAudioFiles(QFileInfo(path).absolutePath());
    options.force = true; // the question below names another device's serial
    restoring = true;
    // Two jobs run in turn: this one, passed true, only previews, and the one passed false makes
    // the changes. The lambda captures by value because it runs after restore() has returned; both
    // jobs therefore work from the same document and options, even if the file changes in between.
    runFleetJob(new RestoreJob(host, doc, options, true, this), [=](DeviceJob *preview) {
        const RestoreReport r = RestoreReport::read(preview->result());
        if (!r.previewed) {
            restoring = false;
            Prompts::information(page, QStringLiteral("返回信息"),
                                 QStringLiteral("恢复失败：") + r.error);
            return;
        }
        // With nothing to change there is no question and no second job, only the outcome text.
        if (r.wouldDo.isEmpty()) {
            restoring = false;
            Prompts::information(page, QStringLiteral("返回信息"), restoreOutcomeText(r));
            return;
        }
        // The window may have gone over to another device meanwhile: the restore is for the
        // one it was asked on, and only while that is still the window's device.
        if (!stillTheDevice(host))
            return;
        const QString asked =
            QStringLiteral("设备：%1\n").arg(host.display()) + restoreQuestionText(r);
        if (!Prompts::question(page, QStringLiteral("恢复设备配置"), asked)) {
            restoring = false;
            return;
        }
        // Compared again after the answer, since the session's address may have changed while the
        // question was open.
        if (!stillTheDevice(host))
            return;
        // From here on a switch of the window's device no longer cancels anything: the job keeps
        // the host it was given.
        runFleetJob(new RestoreJob(host, doc, options, false, this), [this](DeviceJob *job) {
            // Cleared before the message, so the next restore doesn't depend on the box being
            // closed. restored() follows whatever the report says, failure included.
            restoring = false;
            Prompts::information(page, QStringLiteral("返回信息"),
                                 restoreOutcomeText(RestoreReport::read(job->result())));
            emit restored();
        });
    });
}
