/*
 * Carries out one command on one device as a chain of asynchronous requests and gathers the
 * figures for its report. start() arms the idle watch and calls the subclass's begin(), which
 * issues requests through send(); the reply handlers store data, send more or end the job.
 * succeed() and fail() both lead to finish(), which sets ended, and that flag is tested on the way
 * in so that the first outcome stands. The restore repeats a cycle of reading the device, planning
 * the differences and sending them until nothing differs, while the upload works through its list
 * one file at a time.
 */
#include "fleet/devicejob.h"

#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"
#include "deviceapi/requestcodes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <memory>

namespace
{

const char *clockFormat = "yyyy-MM-dd HH:mm:ss"; // as the device clock is set

// Each request times out on its own after the timeout; the job's own timer is the backstop
// for a device that keeps a job waiting otherwise, and lets a request's timeout come first.
const int backstopMs = 1000;

// The named reason, with the status for the HTTP errors that say most.
QString networkErrorText(QNetworkReply::NetworkError e, FailureReason reason)
{
    switch (e) {
    case QNetworkReply::ContentNotFoundError:
        return QStringLiteral("not found (HTTP 404)");
    case QNetworkReply::InternalServerError:
        return QStringLiteral("server error (HTTP 500)");
    default:
        return failureReasonText(reason);
    }
}

QJsonArray stepsJson(const QList<RestoreStep> &steps)
{
    QJsonArray a;
    for (const RestoreStep &s : steps)
        a.append(s.toJson());
    return a;
}

} // namespace

DeviceJob::DeviceJob(const FleetHost &h, QObject *parent) : QObject(parent), target(h)
{
    connect(&idle, &IdleWatch::expired, this, &DeviceJob::timedOut);
}

DeviceJob::~DeviceJob() = default;

QJsonObject DeviceJob::result() const
{
    QJsonObject o = figures;
    // Inserted after the figures, so a figure of the same name cannot replace the host or the
    // outcome.
    o.insert("host", target.display());
    o.insert("ok", succeeded());
    if (!errorText.isEmpty()) {
        o.insert("error", errorText);
        o.insert("reason", failureReasonId(reason));
    }
    return o;
}

void DeviceJob::start()
{
    if (started || ended)
        return;
    started = true;
    // A refused job ends before the idle watch is armed or a request is made.
    if (!refusal.isEmpty())
        return fail(refusal);
    idle.start(timeoutMs + backstopMs);
    begin();
}

void DeviceJob::abandon()
{
    if (ended)
        return;
    // With no request open nothing is in doubt, so the plain text is enough; an open one may
    // already have taken effect on the device.
    if (open.isEmpty())
        return fail(FailureReason::Interrupted, QStringLiteral("interrupted"));
    fail(FailureReason::Interrupted,
         QStringLiteral("%1: interrupted: not known whether done").arg(waitingFor));
}

void DeviceJob::interrupt()
{
    if (ended || interrupted)
        return;
    // A job not yet started just keeps the flag and fails at its first send(). A job with requests
    // open goes on until their replies are handled. One that is between requests has no reply to
    // wait for and ends here.
    interrupted = true;
    if (started && open.isEmpty())
        fail(FailureReason::Interrupted, QStringLiteral("interrupted"));
}

void DeviceJob::send(const QString &endpoint, int code, const Issue &issueRequest,
                     const Handler &onReply, const Failure &onFailure)
{
    if (ended)
        return;
    // Handlers may go on sending after an interruption; this is where their chain stops.
    if (interrupted)
        return fail(FailureReason::Interrupted, QStringLiteral("interrupted"));
    auto *client = new QHTTP(this);
    client->setInactivityTimeout(timeoutMs);
    open.insert(client);
    waitingFor = endpoint;
    // Shared by the two lambdas below, which outlive this call. The error signal just notes the
    // first transport error; the outcome is settled in the over handler, so one request does not
    // report two.
    auto transportError = std::make_shared<QString>();
    auto transportReason = std::make_shared<FailureReason>(FailureReason::None);
    connect(client, &QHTTP::error, this,
            [client, transportError, transportReason](QNetworkReply::NetworkError e, int) {
                if (!transportError->isEmpty())
                    return;
                *transportReason = client->failureReason();
                *transportError = networkErrorText(e, *transportReason);
            });
    connect(client, &QHTTP::uplodpros, this, [this](qint64 percent, qint64) {
        // Upload progress counts as activity for the idle watch, as a reply does.
        idle.moved();
        emit progress(QStringLiteral("%1%").arg(percent));
    });
    connect(client, QOverload<QByteArray, int>::of(&QHTTP::over), this,
            [this, client, endpoint, onReply, onFailure, transportError,
             transportReason](const QByteArray &body, int) {
                // Removed before anything else: from here on open holds just the other requests,
                // which is what the test after onReply() and the one in abandon() rely on.
                open.remove(client);
                if (ended)
                    return;
                idle.moved();
                // With onFailure the job lives on and the caller decides what comes next; without
                // it the failure ends the job.
                auto failed = [&](FailureReason reason, const QString &why) {
                    if (onFailure)
                        onFailure(endpoint + ": " + why);
                    else
                        fail(reason, endpoint + ": " + why);
                };
                // Transport errors are judged before the body, so an HTTP 404 is reported as such
                // and not as a reply that is not JSON.
                if (!transportError->isEmpty())
                    return failed(*transportReason, *transportError);
                const QJsonObject envelope = QHTTP::parseReply(body);
                const QJsonObject o = envelope.value("obj").toObject();
                switch (deviceAnswer(envelope)) {
                case DeviceAnswer::Unreadable:
                    return failed(FailureReason::BadReply, QStringLiteral("the reply is not JSON"));
                case DeviceAnswer::Refused: {
                    const QString info = o.value("info").toString();
                    return failed(FailureReason::DeviceRefused,
                                  QStringLiteral("the device refused") +
                                      (info.isEmpty() ? QString() : ": " + info));
                }
                case DeviceAnswer::Accepted:
                    break;
                }
                onReply(o);
                // onReply() may have ended the job, in which case fail() changes nothing: a job
                // completed by its last reply still succeeds after an interruption.
                if (interrupted && open.isEmpty()) // the handler sent nothing more
                    fail(FailureReason::Interrupted, QStringLiteral("interrupted"));
            });
    // Issued after the connections and the insertion into open, since a request can fail inside
    // its own start.
    issueRequest(client, url(endpoint), code);
}

void DeviceJob::readDevice(const std::function<void()> &then)
{
    // The four requests are open at the same time and may be answered in any order. The shared
    // counter runs from 4 down to 0, and then() is called with the last reply. If one request
    // fails, the job ends and then() is not called, so a half-filled snapshot is not used.
    auto left = std::make_shared<int>(4);
    auto arrived = [left, then] {
        if (--*left == 0)
            then();
    };
    send(
        "user/get_config", RequestCode::Config,
        [](QHTTP *c, const QString &u, int code) { c->postCcc(u, code); },
        [this, arrived](const QJsonObject &o) {
            snapshot.config = o;
            snapshot.configAt = QDateTime::currentDateTime();
            arrived();
        });
    send(
        "user/list_plant", RequestCode::PlanList,
        [](QHTTP *c, const QString &u, int code) { c->postV1(u, code); },
        [this, arrived](const QJsonObject &o) {
            snapshot.plans = o.value("list").toArray();
            arrived();
        });
    send(
        "user/list_alltask", RequestCode::AllTasks,
        [](QHTTP *c, const QString &u, int code) { c->postId(u, code, "0"); },
        [this, arrived](const QJsonObject &o) {
            snapshot.tasks = o.value("list").toArray();
            arrived();
        });
    send(
        "user/listfile", RequestCode::FileListSilent,
        [](QHTTP *c, const QString &u, int code) { c->postV1(u, code); },
        [this, arrived](const QJsonObject &o) {
            snapshot.files = o.value("filelist").toArray();
            arrived();
        });
}

void DeviceJob::timedOut()
{
    // The text gives the request timeout, without the extra second of the watch: 10000 ms reads as
    // "10 s", 2500 ms as "2.5 s".
    if (!ended)
        fail(FailureReason::TimedOut, QStringLiteral("%1: no answer within %2 s")
                                          .arg(waitingFor)
                                          .arg(timeoutMs / 1000.0, 0, 'g', 3));
}

void DeviceJob::fail(const QString &why)
{
    fail(FailureReason::Other, why);
}

void DeviceJob::fail(FailureReason why, const QString &text)
{
    if (ended)
        return;
    // Set before failing(), where a subclass can read error(). finish() comes last, so that the
    // figures added by failing() are in place when finished() is emitted.
    reason = why;
    errorText = text.isEmpty() ? QStringLiteral("failed") : text;
    failing();
    finish();
}

void DeviceJob::succeed()
{
    if (!ended)
        finish();
}

void DeviceJob::finish()
{
    ended = true;
    idle.stop();
    // Requests still open are dropped; the one whose reply is being handled goes the same way.
    for (QHTTP *c : qAsConst(open)) {
        // Cutting the connection keeps a late reply from reaching a job that has ended, and
        // deleteLater() allows this to run from inside one of the client's own signals.
        c->disconnect(this);
        c->deleteLater();
    }
    open.clear();
    emit finished();
}

// --- status -------------------------------------------------------------------------------

void StatusJob::begin()
{
    readDevice([this] {
        // The clock against the moment it was told: the other lists may come much later.
        const QJsonObject f = statusFigures(snapshot, snapshot.configAt);
        for (auto it = f.begin(); it != f.end(); ++it)
            figures.insert(it.key(), it.value());
        succeed();
    });
}

// --- backup -------------------------------------------------------------------------------

void BackupJob::begin()
{
    // The document stays in doc and no file is written here; the figures carry just the serial
    // number and the counts.
    readDevice([this] {
        doc = buildBackup(snapshot, host().display(), QDateTime::currentDateTime());
        figures.insert("sn", snapshot.config.value("sn").toString());
        figures.insert("plans", doc.value("plans").toArray().size());
        figures.insert("tasks", snapshot.tasks.size());
        figures.insert("files", snapshot.files.size());
        succeed();
    });
}

// --- sync-clock ---------------------------------------------------------------------------

void ClockJob::begin()
{
    send(
        "user/get_config", RequestCode::Config,
        [](QHTTP *c, const QString &u, int code) { c->postCcc(u, code); },
        [this](const QJsonObject &before) {
            figures.insert("sn", before.value("sn").toString());
            const QDateTime was = deviceClock(before);
            // Device clock minus local clock: a device at 12:00:05 when it is 12:00:00 here gives
            // 5, and one running behind gives a negative number. An invalid clock leaves the
            // figure out, and the time is set all the same.
            if (was.isValid())
                figures.insert("offsetBeforeSeconds",
                               double(QDateTime::currentDateTime().secsTo(was)));
            // Taken once the first reply is in, not when the job began, so the wait for that reply
            // does not make the device late.
            const QString now = QDateTime::currentDateTime().toString(clockFormat);
            figures.insert("set", now);
            send(
                "user/set_Time", RequestCode::Config,
                [now](QHTTP *c, const QString &u, int code) {
                    c->postConfigValue(u, code, "value", now);
                },
                [this](const QJsonObject &after) {
                    // The new offset comes from the reply to the set request, without another
                    // reading.
                    const QDateTime clock = deviceClock(after);
                    if (clock.isValid())
                        figures.insert("offsetAfterSeconds",
                                       double(QDateTime::currentDateTime().secsTo(clock)));
                    figures.insert("time", after.value("time").toString());
                    succeed();
                });
        });
}

// --- restore ------------------------------------------------------------------------------

RestoreJob::RestoreJob(const FleetHost &h, const QJsonObject &b, const RestoreOptions &o, bool dry,
                       QObject *parent)
    : DeviceJob(h, parent), backup(b), options(o), dryRun(dry)
{
    // Set at construction, so the result has it even if the job fails before its first reading.
    figures.insert("dryRun", dryRun);
}

void RestoreJob::begin()
{
    readDevice([this] { round(); });
}

RestorePlan RestoreJob::planRound()
{
    // Planned afresh from the latest snapshot, so the steps are what still differs now, not what
    // is left of an earlier plan.
    return planRestore(backup, snapshot, options);
}

bool RestoreJob::firstReading(const RestorePlan &plan)
{
    const QString wrong = wrongDevice(backup, snapshot);
    if (!wrong.isEmpty())
        figures.insert("otherDevice", wrong);
    // With --force the mismatch is recorded as otherDevice and the restore goes on. Without it the
    // job fails before anything is sent; the plan goes into queue so that failing() lists it as
    // not done, or under wouldDo in a dry run.
    if (!wrong.isEmpty() && !options.force) {
        if (dryRun)
            figures.insert("wouldDo", stepsJson(plan.steps));
        else
            queue = plan.steps; // all of it not done
        fail(wrong + QStringLiteral(": not restored without --force"));
        return false;
    }
    return true;
}

void RestoreJob::round()
{
    // round() can also come from a queued call, and the job may have ended in the meantime.
    if (isFinished())
        return;
    const RestorePlan plan = planRound();
    // Missing files, notes and the device check come from the first reading alone; later rounds do
    // not replace them.
    if (rounds == 0) {
        figures.insert("sn", snapshot.config.value("sn").toString());
        missing = plan.missingFiles;
        notes = plan.notes;
        if (!firstReading(plan))
            return;
    }
    ++rounds;
    ++stageRounds;
    if (dryRun) {
        figures.insert("wouldDo", stepsJson(plan.steps));
        report();
        return;
    }
    // Deletions come last: only once everything the backup holds is on the device and has
    // been read back, so that a restore cut short never leaves a device with neither set-up.
    queue.clear();
    pruneLater.clear();
    QList<RestoreStep> waiting;
    QStringList still;
    // Sorts the plan into what is sent now, what waits and what is deleted at the end. With a new
    // setting, a deferred task and a deletion, queue gets the setting, waiting the task and
    // pruneLater the deletion. The setting is sent, the device is read again, and the task gets
    // its turn in a later plan that no longer marks it deferred.
    for (const RestoreStep &s : plan.steps) {
        if (s.isDeletion()) {
            pruneLater << s;
            continue;
        }
        if (refusedIds.contains(s.identity()))
            continue; // refused once: reported, not asked again
        still << s.text();
        // The step stays listed in still: once nothing new is left to send, the job fails and
        // names it, instead of repeating the same request.
        if (sent.contains(s.identity()))
            continue; // sent before and still differing: not sent twice
        (s.deferred ? waiting : queue) << s;
    }
    if (queue.isEmpty()) {
        // Deferred steps alone cannot move on, since no request is left that would change the
        // device. They go into queue so that failing() lists them as not done.
        if (!waiting.isEmpty()) {
            queue = waiting;
            return fail(QStringLiteral("cannot be sent: ") + waiting.first().text());
        }
        if (!still.isEmpty())
            return fail(QStringLiteral("the device still differs after: ") + still.join("; "));
        // A refused setting also holds back the deletions: the job ends here with pruneLater still
        // filled, and failing() lists them as not done.
        if (!refused.isEmpty())
            return fail(QStringLiteral("the device refused %1 setting(s); the rest is restored")
                            .arg(refused.size()));
        // A deletion goes out once. Finding it in the plan again after that means that the device
        // has kept the item.
        for (const RestoreStep &s : qAsConst(pruneLater)) {
            if (sent.contains(s.identity()))
                return fail(QStringLiteral("the device still holds what was deleted: ") + s.text());
            queue << s;
        }
        pruneLater.clear();
        if (queue.isEmpty()) {
            // Nothing is left to send or delete. If nextStage() returns true, the next round plans
            // from the same snapshot without a new reading, and the limit on rounds starts again.
            // The queued call lets this one return first.
            if (!nextStage())
                return report();
            stageRounds = 0;
            QMetaObject::invokeMethod(
                this, [this] { round(); }, Qt::QueuedConnection);
            return;
        }
    }
    // Rounds one to six of a stage may send; a seventh that still has steps to send fails. A round
    // that finds nothing left has already returned above.
    if (stageRounds > 6)
        return fail(QStringLiteral("the device keeps differing from the backup"));
    emit progress(QStringLiteral("round %1: %2 steps").arg(rounds).arg(queue.size()));
    sendNext();
}

void RestoreJob::sendNext()
{
    if (queue.isEmpty()) {
        // Read again: new plans and tasks have ids now, and the next round sees them.
        readDevice([this] { round(); });
        return;
    }
    // The step stays at the head of queue while its request is open and is taken off when the
    // outcome is in; failing() depends on this to count it as not done.
    issue(queue.first());
}

void RestoreJob::issue(const RestoreStep &s)
{
    // Noted before the request and kept whatever the outcome, so that a later round does not send
    // the step again.
    sent.insert(s.identity());
    auto next = [this](const QJsonObject &) {
        done << queue.takeFirst(); // into the result when the job ends
        emit progress(done.last().text());
        sendNext();
    };
    // A setting the device will not take does not hold up the plans and tasks.
    auto settingRefused = [this](const QString &why) {
        // send() comes here for transport errors as well as for refusals by the device. The
        // identity goes into refusedIds, which later rounds skip, and the reason into the figures.
        const RestoreStep s = queue.takeFirst();
        refusedIds.insert(s.identity());
        QJsonObject o = s.toJson();
        o.insert("error", why);
        refused.append(o);
        figures.insert("refused", refused);
        emit progress(s.text() + ": " + why);
        sendNext();
    };
    const QByteArray id = QByteArray::number(s.id);
    using C = QHTTP *;
    using S = const QString &;
    switch (s.kind) {
    case RestoreStep::SaveSetting: {
        const QString key = s.key, value = s.value;
        send(
            "user/save_" + key, RequestCode::SaveSetting,
            [key, value](C c, S u, int code) { c->postConfigValue(u, code, key, value); }, next,
            settingRefused);
        break;
    }
    case RestoreStep::SaveZones: {
        const QString value = s.value;
        send(
            "user/save_fenqu6", RequestCode::ZoneOutputs,
            [value](C c, S u, int code) { c->postConfigValue(u, code, "fenqu6", value); }, next,
            settingRefused);
        break;
    }
    case RestoreStep::SetVolume: {
        const QByteArray value = s.value.toUtf8();
        send(
            "user/set_amixer", RequestCode::MixerSet,
            [value](C c, S u, int code) { c->postMixer(u, code, "1", value); }, next,
            settingRefused);
        break;
    }
    // From this case on send() gets no failure handler: a failed request ends the restore, with
    // its step first among those not done.
    case RestoreStep::UploadFile: {
        const QString path = s.path;
        send(
            "user/uploadfile", RequestCode::Upload,
            [path](C c, S u, int code) { c->uploadFile(u, code, path); }, next);
        break;
    }
    case RestoreStep::AddPlan: {
        const QByteArray name = s.plan.toUtf8();
        send(
            "user/add_plant", RequestCode::AddPlan,
            [name](C c, S u, int code) { c->postPlatName(u, code, name); }, next);
        break;
    }
    case RestoreStep::PlanStatus: {
        // The wanted state travels in the endpoint, as the request itself carries just the plan's
        // id: "1" enables, any other value disables.
        const QString endpoint = s.value == "1" ? "user/enable_plant" : "user/disable_plant";
        send(
            endpoint, RequestCode::PlanStatus,
            [id](C c, S u, int code) { c->postPlatId(u, code, id); }, next);
        break;
    }
    case RestoreStep::PlanDates: {
        const QByteArray start = s.value.toUtf8(), end = s.value2.toUtf8();
        send(
            "user/edit_plantdate", RequestCode::PlanDates,
            [id, start, end](C c, S u, int code) { c->postPlatDates(u, code, id, start, end); },
            next);
        break;
    }
    case RestoreStep::AddTask: {
        const QJsonObject a = s.args;
        // A field absent from the step becomes an empty byte array.
        auto field = [a](const char *k) { return a.value(k).toString().toUtf8(); };
        send(
            "user/add_task", RequestCode::AddTask,
            [id, field](C c, S u, int code) {
                c->postTask(u, code, id, field("playmode"), field("starttime"), field("endtime"),
                            field("files"), field("name"), field("mask"), field("fenqu"));
            },
            next);
        break;
    }
    case RestoreStep::EditTask: {
        const QString key = s.key;
        const QByteArray value = s.value.toUtf8();
        send(
            "user/edit_task", RequestCode::EditTask,
            [id, key, value](C c, S u, int code) { c->postIdField(u, code, id, key, value); },
            next);
        break;
    }
    case RestoreStep::SetAlarm:
        send(
            "user/save_waringid", RequestCode::AlarmTask,
            [id](C c, S u, int code) { c->postId(u, code, id); }, next);
        break;
    case RestoreStep::DeleteTask:
        send(
            "user/del_task", RequestCode::AllTasks,
            [id](C c, S u, int code) { c->postId(u, code, id); }, next);
        break;
    case RestoreStep::DeletePlan:
        send(
            "user/del_plant", RequestCode::DeletePlan,
            [id](C c, S u, int code) { c->postNamedField(u, code, "id", id); }, next);
        break;
    case RestoreStep::DeleteFile: {
        const QString name = s.value;
        send(
            "user/deletefile", RequestCode::DeleteFile,
            [name](C c, S u, int code) { c->postFileName(u, code, name); }, next);
        break;
    }
    }
}

void RestoreJob::failing()
{
    // The step at the head of the queue is the one that failed, when a request failed.
    figures.insert("done", stepsJson(done));
    // If A is done, B fails with C behind it and the deletion D is held back, done is [A] and
    // notDone is [B, C, D], followed by whatever laterSteps() adds.
    figures.insert("notDone", stepsJson(queue + pruneLater + laterSteps()));
    figures.insert("missingFiles", QJsonArray::fromStringList(missing));
    figures.insert("notes", QJsonArray::fromStringList(notes));
}

void RestoreJob::report()
{
    figures.insert("done", stepsJson(done));
    figures.insert("missingFiles", QJsonArray::fromStringList(missing));
    figures.insert("notes", QJsonArray::fromStringList(notes));
    // Missing audio files fail the job even when all steps went through, and they fail a dry run
    // too. fail() passes through failing(), which writes the same lists again.
    if (!missing.isEmpty())
        return fail(QStringLiteral("%1 audio file(s) named by tasks are not on the device: %2")
                        .arg(missing.size())
                        .arg(missing.join(", ")));
    succeed();
}

// --- upload -------------------------------------------------------------------------------

UploadJob::UploadJob(const FleetHost &h, const QList<UploadItem> &list, QObject *parent)
    : DeviceJob(h, parent), items(list)
{
}

void UploadJob::begin()
{
    // The device's own list comes first, since next() skips files by name; contents are not
    // compared.
    send(
        "user/listfile", RequestCode::FileListSilent,
        [](QHTTP *c, const QString &u, int code) { c->postV1(u, code); },
        [this](const QJsonObject &o) {
            for (const QJsonValue &v : o.value("filelist").toArray())
                listed.insert(v.toObject().value("utf8name").toString());
            next();
        });
}

void UploadJob::record()
{
    // result() sees the three lists through these figures alone, so a change to a list shows in
    // the report after the next call of record().
    figures.insert("uploaded", uploaded);
    figures.insert("skipped", skipped);
    figures.insert("failedFiles", failedFiles);
}

void UploadJob::next()
{
    // Items that need no request are dropped in the loop, and the first one that does ends it.
    // With a in error, b already on the device and c new, a goes to failedFiles, b to skipped, and
    // c is sent; the rest waits for its outcome.
    while (!items.isEmpty()) {
        const UploadItem item = items.first();
        if (!item.error.isEmpty()) {
            items.removeFirst();
            failedFiles.append(QJsonObject{{"file", item.name}, {"error", item.error}});
            continue;
        }
        if (listed.contains(item.name)) {
            items.removeFirst();
            skipped.append(item.name);
            continue;
        }
        record();
        emit progress(QStringLiteral("uploading ") + item.name);
        const QString path = item.path;
        send(
            "user/uploadfile", RequestCode::Upload,
            [path](QHTTP *c, const QString &u, int code) { c->uploadFile(u, code, path); },
            [this, item](const QJsonObject &) {
                // Taken off the list once the outcome is known, so that a job ending in mid-upload
                // still finds the file in items and reports it as failed.
                items.removeFirst();
                uploaded.append(item.name);
                // A second item of the same name later in the list is then skipped instead of sent
                // again.
                listed.insert(item.name);
                nextSoon();
            },
            [this, item](const QString &why) {
                items.removeFirst();
                failedFiles.append(QJsonObject{{"file", item.name}, {"error", why}});
                nextSoon();
            });
        return;
    }
    record();
    // A failed file does not stop the others; it fails the job here, after the whole list has been
    // tried.
    if (!failedFiles.isEmpty())
        return fail(QStringLiteral("%1 file(s) not uploaded").arg(failedFiles.size()));
    succeed();
}

// From the event loop: a file that fails inside its own start would otherwise start the next
// inside it.
void UploadJob::nextSoon()
{
    QTimer::singleShot(0, this, [this] {
        // A timeout or a stop can end the job before this timer fires, and nothing may be sent
        // after that.
        if (!isFinished())
            next();
    });
}

void UploadJob::failing()
{
    // The job ends before its files (a timeout, an interruption, the file list unreadable):
    // the one being sent and those not tried fail with it.
    const QString why = error();
    // When next() has worked through the list, items is empty and nothing is added here. Otherwise
    // an item keeps an error of its own: if b is in flight at a timeout and c behind it was
    // already marked with an error, b gets the timeout text and c its own.
    for (const UploadItem &item : qAsConst(items))
        failedFiles.append(
            QJsonObject{{"file", item.name}, {"error", item.error.isEmpty() ? why : item.error}});
    items.clear();
    record();
}
