#pragma once

#include "deviceapi/failurereason.h"
#include "deviceapi/idlewatch.h"
#include "fleet/hosts.h"
#include "fleet/restoreplan.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QSet>

#include <functional>

class QHTTP;

// The work of a fleet command on one device. A job owns its state, its requests (each a QHTTP
// as the window sends it, same endpoints, codes and form parts), its timeout and its end: it
// ends once, with finished(), succeeded or failed, and then sends nothing more.
class DeviceJob : public QObject
{
    Q_OBJECT
public:
    explicit DeviceJob(const FleetHost &host, QObject *parent = nullptr);
    ~DeviceJob() override;

    // A device that leaves a request unanswered (no byte, no upload progress) this long fails.
    void setTimeout(int ms) { timeoutMs = ms; }
    const FleetHost &host() const { return target; }

    void start();
    // No new request is sent from now on: the one in flight ends (or times out) and the job
    // fails, reporting what it did and what it did not. A job not yet started fails at once
    // when started.
    void interrupt();
    bool isFinished() const { return ended; }
    bool succeeded() const { return ended && errorText.isEmpty(); }
    QString error() const { return errorText; }
    // Why it failed: a request's reason, or Other for the job's own checks.
    FailureReason failureReason() const { return reason; }
    // {host, ok, error and reason (when not ok), and the job's own figures}.
    QJsonObject result() const;

signals:
    void progress(const QString &text);
    void finished();

protected:
    using Issue = std::function<void(QHTTP *client, const QString &url, int code)>;
    using Handler = std::function<void(const QJsonObject &reply)>;
    virtual void begin() = 0;
    // Called once when the job fails, before finished(): a job records what it had done.
    virtual void failing() {}

    using Failure = std::function<void(const QString &why)>;
    // Sends one request: issue() calls one QHTTP operation with base URL + endpoint and the
    // code. A transport failure or a reply the device did not take (deviceAnswer()) fails the
    // job. With onFailure, such a failure is handed to it instead and the job goes on (a
    // timeout still ends the job).
    void send(const QString &endpoint, int code, const Issue &issue, const Handler &onReply,
              const Failure &onFailure = nullptr);
    // The four reading requests (configuration, plans, all tasks, files), at once; then().
    void readDevice(const std::function<void()> &then);
    void fail(const QString &why); // the job's own check: FailureReason::Other
    void fail(FailureReason why, const QString &text);
    void succeed();
    QString url(const QString &endpoint) const { return target.baseUrl() + endpoint; }

    DeviceSnapshot snapshot;
    QJsonObject figures; // the verb's own members of result()

private:
    void finish();
    void timedOut();

    FleetHost target;
    int timeoutMs = 10000;
    IdleWatch idle;
    QSet<QHTTP *> open;
    QString waitingFor;
    QString errorText;
    FailureReason reason = FailureReason::None;
    bool started = false;
    bool interrupted = false;
    bool ended = false;
};

// status: reachability, firmware version, serial, clock and its offset, numbers of things.
class StatusJob : public DeviceJob
{
    Q_OBJECT
public:
    using DeviceJob::DeviceJob;

protected:
    void begin() override;
};

// backup: the device's configuration as a backup document (document() once succeeded).
class BackupJob : public DeviceJob
{
    Q_OBJECT
public:
    using DeviceJob::DeviceJob;
    QJsonObject document() const { return doc; }

protected:
    void begin() override;

private:
    QJsonObject doc;
};

// sync-clock: sets the device clock from this machine's (user/set_Time, as the settings
// page's sync button does), reporting the offset before and after.
class ClockJob : public DeviceJob
{
    Q_OBJECT
public:
    using DeviceJob::DeviceJob;

protected:
    void begin() override;
};

// restore: reads the device, plans the changes with planRestore(), sends the ones it can,
// reads again and plans again until nothing is left (a new plan's tasks need its id first);
// deletions (prune) go last, in a round of their own once the rest has been read back. A
// device that is not the backup's and holds a set-up of its own is refused unless forced.
// A dry run reads only. Every step sent is reported, done or failed, and what was not done.
class RestoreJob : public DeviceJob
{
    Q_OBJECT
public:
    RestoreJob(const FleetHost &host, const QJsonObject &backup, const RestoreOptions &options,
               bool dryRun, QObject *parent = nullptr);

protected:
    void begin() override;

private:
    void round();
    void sendNext();
    void issue(const RestoreStep &step);
    void failing() override;
    void report();

    QJsonObject backup;
    RestoreOptions options;
    bool dryRun;
    int rounds = 0;
    QList<RestoreStep> queue;
    QList<RestoreStep> pruneLater; // deletions, sent once nothing else is left
    QList<RestoreStep> done;
    QJsonArray refused; // settings the device would not take: steps with their error
    QSet<QString> refusedIds;
    QSet<QString> sent;
    QStringList missing;
    QStringList notes;
};

// upload: one device's share of an upload: lists the device's files, skips those it lists,
// uploads the others one by one as the file page does. A file that fails does not stop the
// others; every file ends uploaded, skipped or failed.
struct UploadItem {
    QString name;  // display name on the device: the file name without ".mp3"
    QString path;  // what is sent (the encoded file, or the file itself for keep)
    QString error; // set when the file could not be made (encoding failed)
};

class UploadJob : public DeviceJob
{
    Q_OBJECT
public:
    UploadJob(const FleetHost &host, const QList<UploadItem> &items, QObject *parent = nullptr);
    void setItems(const QList<UploadItem> &list) { items = list; }

protected:
    void begin() override;
    void failing() override;

private:
    void next();
    void record();

    QList<UploadItem> items;
    QSet<QString> listed;
    QJsonArray uploaded;
    QJsonArray skipped;
    QJsonArray failedFiles;
};
