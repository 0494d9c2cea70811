// Backup and restore of the device's configuration from the settings page, through the same
// device jobs as lumoractl.
#include "devicecfg/backupbuttons.h"

#include "deviceapi/devicesession.h"
#include "fleet/backupdoc.h"
#include "fleet/devicejob.h"
#include "fleet/hosts.h"
#include "widgets/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace
{

const int jobTimeoutMs = 10000;

QStringList stepTexts(const QJsonArray &steps)
{
    QStringList out;
    for (const QJsonValue &s : steps)
        out << "  " + s.toObject().value("text").toString();
    return out;
}

// What a restore did, for the operator: the outcome, then the steps by what became of them.
QString restoreReport(const DeviceJob *job)
{
    const QJsonObject r = job->result();
    QStringList lines;
    lines << (job->succeeded() ? QStringLiteral("恢复完成")
                               : QStringLiteral("恢复失败：") + job->error());
    const QJsonArray done = r.value("done").toArray();
    lines << QStringLiteral("已完成 %1 项").arg(done.size()) << stepTexts(done);
    const QJsonArray notDone = r.value("notDone").toArray();
    if (!notDone.isEmpty())
        lines << QStringLiteral("未完成：") << stepTexts(notDone);
    for (const QJsonValue &v : r.value("refused").toArray())
        lines << QStringLiteral("设备拒绝：%1（%2）")
                     .arg(v.toObject().value("text").toString(),
                          v.toObject().value("error").toString());
    for (const QJsonValue &m : r.value("missingFiles").toArray())
        lines << QStringLiteral("缺少音频文件：") + m.toString();
    for (const QJsonValue &n : r.value("notes").toArray())
        lines << QStringLiteral("注意：") + n.toString();
    return lines.join('\n');
}

} // namespace

BackupButtons::BackupButtons(QWidget *page) : QObject(page), page(page) {}

bool BackupButtons::fleetHost(FleetHost *host)
{
    if (hostFromBaseUrl(session->url(QString()), host))
        return true;
    Prompts::information(page, QStringLiteral("返回信息"), QStringLiteral("请先设置设备IP地址"));
    return false;
}

void BackupButtons::runFleetJob(DeviceJob *job, const std::function<void(DeviceJob *)> &done)
{
    job->setTimeout(jobTimeoutMs);
    fleet_jobs.append(job);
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
    runFleetJob(new BackupJob(host, this), [this, path](DeviceJob *job) {
        if (!job->succeeded()) {
            Prompts::information(page, QStringLiteral("返回信息"),
                                 QStringLiteral("备份失败：") + job->error());
            return;
        }
        const QJsonObject doc = static_cast<BackupJob *>(job)->document();
        QString why;
        if (!saveBackup(path, doc, &why)) {
            Prompts::information(page, QStringLiteral("返回信息"),
                                 QStringLiteral("备份失败：") + why);
            return;
        }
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
    QFile f(path);
    QJsonParseError pe{};
    const QJsonObject doc = f.open(QIODevice::ReadOnly)
                                ? QJsonDocument::fromJson(f.readAll(), &pe).object()
                                : QJsonObject();
    const QString problem = backupProblem(doc);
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
    runFleetJob(new RestoreJob(host, doc, options, true, this), [=](DeviceJob *preview) {
        if (!preview->succeeded() && preview->result().value("wouldDo").isUndefined()) {
            restoring = false;
            Prompts::information(page, QStringLiteral("返回信息"),
                                 QStringLiteral("恢复失败：") + preview->error());
            return;
        }
        const QJsonObject r = preview->result();
        const QJsonArray would = r.value("wouldDo").toArray();
        if (would.isEmpty()) {
            restoring = false;
            Prompts::information(page, QStringLiteral("返回信息"), restoreReport(preview));
            return;
        }
        QStringList lines;
        if (r.contains("otherDevice"))
            lines << QStringLiteral("注意：这不是备份所来自的设备（%1）")
                         .arg(r.value("otherDevice").toString());
        lines << QStringLiteral("将进行以下 %1 项修改：").arg(would.size()) << stepTexts(would);
        for (const QJsonValue &m : r.value("missingFiles").toArray())
            lines << QStringLiteral("缺少音频文件：") + m.toString();
        lines << QStringLiteral("确定恢复吗？");
        if (!Prompts::question(page, QStringLiteral("恢复设备配置"), lines.join('\n'))) {
            restoring = false;
            return;
        }
        runFleetJob(new RestoreJob(host, doc, options, false, this), [this](DeviceJob *job) {
            restoring = false;
            Prompts::information(page, QStringLiteral("返回信息"), restoreReport(job));
            emit restored();
        });
    });
}
