/*
 * Answers the device's HTTP requests from state held in memory. handle() gathers the text parts of
 * a form into a field map, picks a method by endpoint and wraps its JSON result in a reply;
 * uploads alone get the raw parts. Plans, tasks and files are JSON arrays searched by id or name,
 * and a change is made by copying an element, editing the copy and writing it back. Settings and
 * mixer values are kept by key. load() patches this state from outside, and snapshot() reports
 * most of it.
 */
#include "devicestate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace
{

// Used both to show the clock and to parse a new time in user/set_Time, so a time is accepted in
// the form in which it is shown, without the zone suffix.
const char *clockFormat = "yyyy-MM-dd HH:mm:ss";

// Id 1 is the plan that deletePlan refuses to remove, and nextPlanId starts at 2 to stay clear of
// it.
QJsonObject defaultPlan()
{
    return {{"id", 1},
            {"name", QStringLiteral("默认方案")},
            {"status", 1},
            {"startdate", "2020-01-01"},
            {"enddate", "2099-12-31"}};
}

// The value types matter to readers: "vs_code" is a string because firmwareList() reads it with
// toString(), which yields an empty text for a JSON number and would restart the offered version
// at 1.
QJsonObject defaultSettings()
{
    return {{"IP", "relay.example.invalid"},
            {"PORT", "9000"},
            {"upstreamcdn", ""},
            {"localcdn", ""},
            {"sn", "LV-SIM-000001"},
            {"isautoconnect", "0"},
            {"vs_code", "5"},
            {"isopenws", "1"},
            {"isopentcp", "1"},
            {"isgfdyuan", "1"},
            {"isfenqu", "0"},
            {"label_statu_mp3", QStringLiteral("空闲")},
            {"label_status_tcp", QStringLiteral("监听中")},
            {"label_status_ws", QStringLiteral("监听中")},
            {"label_mp3connect_statu", QStringLiteral("未连接")},
            {"label_autoconnect_statu", QStringLiteral("未连接")},
            {"label_rtc_play", QStringLiteral("停止")},
            {"pushButton_listenws", "true"},
            {"pushButton_listentcp", "true"},
            {"ipv6Glob", ""},
            {"ipv6Link", "fe80::1"},
            {"updateurl", ""},
            {"vol", 48},
            {"fenqu6", "111111"}};
}

// The mixer controls as the device's sound card names them.
struct Control {
    // The key into the mixer map and the number that a set_amixer request names.
    int numid;
    const char *name;
    enum Kind {
        Volume,
        CaptureVolume,
        Boost,
        Headphone,
        PlaybackSwitch,
        CaptureSwitch,
        Route
    } kind;
    // Top of the range that starts at 0. level() divides by it, so it must not be zero for the
    // kinds that show a level.
    int max;
};

// The dump lists the blocks in this order, which is not the numeric one. Number 3 has no row
// because it is the switch half of the headphone block.
const Control controls[] = {
    {1, "DAC", Control::Volume, 63},
    {8, "ADC", Control::CaptureVolume, 7},
    {6, "Mic In", Control::Volume, 7},
    {4, "Line In", Control::Volume, 7},
    {5, "FM In", Control::Volume, 7},
    {7, "Mic Boost", Control::Boost, 7},
    {2, "Headphone", Control::Headphone, 63},
    {25, "Headphone Source", Control::Route, 1},
    {13, "ADC Mixer Left FM In", Control::CaptureSwitch, 1},
    {12, "ADC Mixer Right FM In", Control::CaptureSwitch, 1},
    {11, "ADC Mixer Line In", Control::CaptureSwitch, 1},
    {14, "ADC Mixer Mic", Control::CaptureSwitch, 1},
    {10, "ADC Mixer Left Out", Control::CaptureSwitch, 1},
    {9, "ADC Mixer Right Out", Control::CaptureSwitch, 1},
    {17, "Left Mixer FM In", Control::PlaybackSwitch, 1},
    {16, "Left Mixer Left DAC", Control::PlaybackSwitch, 1},
    {18, "Left Mixer Line In", Control::PlaybackSwitch, 1},
    {19, "Left Mixer Mic In", Control::PlaybackSwitch, 1},
    {15, "Left Mixer Right DAC", Control::PlaybackSwitch, 1},
    {22, "Right Mixer FM In", Control::PlaybackSwitch, 1},
    {20, "Right Mixer Left DAC", Control::PlaybackSwitch, 1},
    {23, "Right Mixer Line In", Control::PlaybackSwitch, 1},
    {24, "Right Mixer Mic In", Control::PlaybackSwitch, 1},
    {21, "Right Mixer Right DAC", Control::PlaybackSwitch, 1},
};

// Steps of 0.75 dB below the maximum, with the percentage cut to a whole number. For 47 of 63:
// 4700 / 63 = 74 and (47 - 63) * 0.75 = -12, shown as "47 [74%] [-12.00dB]".
QString level(int v, int max)
{
    const double db = (v - max) * 0.75;
    return QStringLiteral("%1 [%2%] [%3dB]").arg(v).arg(v * 100 / max).arg(db, 0, 'f', 2);
}

QString onOff(int v)
{
    return v ? QStringLiteral("[on]") : QStringLiteral("[off]");
}

// One block of the dump, as the sound card's mixer tool prints it.
QString block(const Control &c, const QMap<int, int> &mixer)
{
    // value() gives 0 for a number missing from the map, so a block can still be printed.
    const int v = mixer.value(c.numid);
    QString b = QStringLiteral("Simple mixer control '%1',0\n").arg(QString::fromLatin1(c.name));
    switch (c.kind) {
    case Control::Volume:
        b += QStringLiteral("  Capabilities: pvolume pvolume-joined\n  Playback channels: Mono\n"
                            "  Limits: Playback 0 - %1\n  Mono: Playback %2\n")
                 .arg(c.max)
                 .arg(level(v, c.max));
        break;
    case Control::CaptureVolume:
        b += QStringLiteral("  Capabilities: cvolume cvolume-joined\n  Capture channels: Mono\n"
                            "  Limits: Capture 0 - %1\n  Mono: Capture %2\n")
                 .arg(c.max)
                 .arg(level(v, c.max));
        break;
    case Control::Boost:
        b += QStringLiteral("  Capabilities: volume volume-joined\n  Playback channels: Mono\n"
                            "  Capture channels: Mono\n  Limits: 0 - %1\n  Mono: %2\n")
                 .arg(c.max)
                 .arg(level(v, c.max));
        break;
    case Control::Headphone:
        // Both channels repeat the same placeholders, so left and right show one shared level and
        // one shared switch. The switch is read from control 3, not from this control's own
        // number.
        b += QStringLiteral("  Capabilities: pvolume pswitch pswitch-joined\n"
                            "  Playback channels: Front Left - Front Right\n"
                            "  Limits: Playback 0 - %1\n  Mono:\n"
                            "  Front Left: Playback %2 %3\n  Front Right: Playback %2 %3\n")
                 .arg(c.max)
                 .arg(level(v, c.max), onOff(mixer.value(3)));
        break;
    case Control::PlaybackSwitch:
        b += QStringLiteral("  Capabilities: pswitch pswitch-joined\n  Playback channels: Mono\n"
                            "  Mono: Playback %1\n")
                 .arg(onOff(v));
        break;
    case Control::CaptureSwitch:
        b += QStringLiteral("  Capabilities: cswitch cswitch-joined\n  Capture channels: Mono\n"
                            "  Mono: Capture %1\n")
                 .arg(onOff(v));
        break;
    case Control::Route:
        // The value is an index into the items: 0 selects 'DAC', and a non-zero value selects
        // 'Mixer'.
        b += QStringLiteral("  Capabilities: enum\n  Items: 'DAC' 'Mixer'\n  Item0: '%1'\n")
                 .arg(v ? "Mixer" : "DAC");
        break;
    }
    return b;
}

QMap<int, int> defaultMixer()
{
    QMap<int, int> m;
    // Levels start at three quarters, rounded down: 63 * 3 / 4 = 47 and 7 * 3 / 4 = 5. Boost
    // starts at 2, the route at 0 and the switches at 1. Each control gets an entry here because
    // setMixer refuses numbers that the map does not hold.
    for (const Control &c : controls)
        m[c.numid] = c.kind == Control::Volume || c.kind == Control::CaptureVolume ||
                             c.kind == Control::Headphone
                         ? c.max * 3 / 4
                     : c.kind == Control::Boost ? 2
                     : c.kind == Control::Route ? 0
                                                : 1;
    m[3] = 1; // the headphone switch, shown in the headphone block
    return m;
}

// deviceFileName appends its own ".mp3", so an extension left on the stem would be encoded into
// the name and then follow a second time. "bell.MP3" gives "bell"; other extensions stay part of
// the stem.
QString stemOf(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) ? fileName.chopped(4)
                                                                         : fileName;
}

} // namespace

DeviceState::DeviceState(const QString &dir)
    : storageDir(dir), plans{defaultPlan()}, settings(defaultSettings()), mixer(defaultMixer())
{
    // Creates missing parent directories too, so uploads have a place to be moved to.
    QDir().mkpath(storageDir);
}

QString DeviceState::deviceFileName(const QString &stem)
{
    return QString::fromLatin1(stem.toUtf8().toBase64()).replace('/', '@') + ".mp3";
}

QJsonObject DeviceState::ok(const QJsonObject &extra) const
{
    // "res" is set after copying extra, so it is true whatever extra holds, whereas an "info"
    // given by the caller is kept, even an empty one.
    QJsonObject o = extra;
    o.insert("res", true);
    if (!o.contains("info"))
        o.insert("info", QStringLiteral("操作成功"));
    return o;
}

// A refusal is told by "res" being false, not by the HTTP status: handle() sends it with 200
// unless the endpoint itself is unknown.
QJsonObject DeviceState::refuse(const QString &info)
{
    return {{"res", false}, {"info", info}};
}

QJsonObject DeviceState::planReply(const QString &info) const
{
    return ok({{"info", info}, {"list", plans}});
}

// A linear search giving the array position, or -1. The position holds only until the array
// changes. A missing or non-numeric id field reaches this as 0.
int DeviceState::planIndex(int id) const
{
    for (int i = 0; i < plans.size(); ++i)
        if (plans[i].toObject().value("id").toInt() == id)
            return i;
    return -1;
}

int DeviceState::taskIndex(int id) const
{
    for (int i = 0; i < tasks.size(); ++i)
        if (tasks[i].toObject().value("id").toInt() == id)
            return i;
    return -1;
}

QJsonArray DeviceState::tasksOf(int plantid) const
{
    QJsonArray out;
    for (const QJsonValue &t : tasks)
        if (t.toObject().value("plantid").toInt() == plantid)
            out.append(t);
    return out;
}

QJsonObject DeviceState::config() const
{
    QJsonObject c = settings;
    // The offset is added to the running system clock at each call, so a clock that was set keeps
    // ticking. Time and result go into the copy and are never stored in settings.
    const QDateTime now = QDateTime::currentDateTime().addSecs(clockOffset);
    c.insert("time", now.toString(clockFormat) + QStringLiteral(" CST"));
    c.insert("res", true);
    return c;
}

QString DeviceState::mixerDump() const
{
    QString dump;
    for (const Control &c : controls)
        dump += block(c, mixer);
    // A control the program does not show; its block is skipped by the scan.
    dump += QStringLiteral("Simple mixer control 'Speaker',0\n  Capabilities: pswitch\n"
                           "  Playback channels: Mono\n  Mono: Playback [on]\n");
    return dump;
}

QJsonObject DeviceState::addPlan(const Fields &f)
{
    const QString name = QString::fromUtf8(f.value("platname")).trimmed();
    if (name.isEmpty())
        return refuse(QStringLiteral("方案名字不能为空"));
    const QDate today = QDate::currentDate();
    // The id is taken only after the name has passed, so a refused request uses none up. A plan
    // starts enabled and runs for one year from today.
    plans.append(QJsonObject{{"id", nextPlanId++},
                             {"name", name},
                             {"status", 1},
                             {"startdate", today.toString("yyyy-MM-dd")},
                             {"enddate", today.addYears(1).toString("yyyy-MM-dd")}});
    return planReply(QStringLiteral("添加成功"));
}

QJsonObject DeviceState::deletePlan(const Fields &f)
{
    const int id = f.value("id").toInt();
    // Covers more than the default plan: a missing or unreadable id converts to 0 and ends here as
    // well.
    if (id < 2)
        return refuse(QStringLiteral("默认方案不能删除"));
    const int i = planIndex(id);
    if (i < 0)
        return refuse(QStringLiteral("方案不存在"));
    plans.removeAt(i);
    // Tasks go together with their plan, so none is left pointing at a plan that no longer exists.
    // Walking backwards keeps removeAt from shifting an unchecked task into a position already
    // passed.
    for (int t = tasks.size() - 1; t >= 0; --t)
        if (tasks[t].toObject().value("plantid").toInt() == id)
            tasks.removeAt(t);
    return planReply(QStringLiteral("删除成功"));
}

QJsonObject DeviceState::editPlan(const Fields &f, const QString &endpoint)
{
    const int i = planIndex(f.value("platid").toInt());
    if (i < 0)
        return refuse(QStringLiteral("方案不存在"));
    // Works on a copy that is written back after the branches, so a refused name or date leaves
    // the stored plan as it was.
    QJsonObject plan = plans[i].toObject();
    if (endpoint == "user/edit_plantname") {
        const QString name = QString::fromUtf8(f.value("platname")).trimmed();
        if (name.isEmpty())
            return refuse(QStringLiteral("方案名字不能为空"));
        plan["name"] = name;
    } else if (endpoint == "user/enable_plant") {
        plan["status"] = 1;
    } else if (endpoint == "user/disable_plant") {
        plan["status"] = 0;
    } else {
        // handle() sends four endpoints here, which leaves user/edit_plantdate for this branch.
        // Dates may come without padding and are stored with it: 2024-3-5 becomes 2024-03-05.
        // Equal start and end dates are refused.
        const QDate start = QDate::fromString(QString::fromUtf8(f.value("startdate")), "yyyy-M-d");
        const QDate end = QDate::fromString(QString::fromUtf8(f.value("enddate")), "yyyy-M-d");
        if (!start.isValid() || !end.isValid() || !(start < end))
            return refuse(QStringLiteral("日期错误"));
        plan["startdate"] = start.toString("yyyy-MM-dd");
        plan["enddate"] = end.toString("yyyy-MM-dd");
    }
    plans[i] = plan;
    return planReply(QStringLiteral("修改成功"));
}

// Takes the first file part and returns; further file parts in the same form are not looked at.
// The part's stored file is moved, not copied, so storedPath is used up by a successful rename.
QJsonObject DeviceState::uploadFile(const QList<FormPart> &parts)
{
    for (const FormPart &p : parts) {
        if (!p.isFile)
            continue;
        const QString stem = stemOf(p.filename);
        const QString name = deviceFileName(stem);
        // QFile::rename does not overwrite, so an earlier file of that name has to go first.
        QFile::remove(storageDir + '/' + name);
        QFile::rename(p.storedPath, storageDir + '/' + name);
        // Uploading a known name replaces its entry instead of adding a second, and the new entry
        // moves to the end of the list.
        for (int i = files.size() - 1; i >= 0; --i)
            if (files[i].toObject().value("base64name").toString() == name)
                files.removeAt(i);
        files.append(QJsonObject{{"utf8name", stem},
                                 {"base64name", name},
                                 {"size", double(p.size)},
                                 {"md5", QString::fromLatin1(p.md5.toHex())}});
        return ok({{"filename", p.filename}});
    }
    return refuse(QStringLiteral("没有文件"));
}

QJsonObject DeviceState::deleteFile(const Fields &f)
{
    const QString name = QString::fromUtf8(f.value("filename"));
    for (int i = 0; i < files.size(); ++i) {
        // The request must give the encoded name, not the readable one. The disk is touched only
        // after a listed entry has matched.
        if (files[i].toObject().value("base64name").toString() == name) {
            files.removeAt(i);
            QFile::remove(storageDir + '/' + name);
            return ok({{"info", QStringLiteral("删除成功")}});
        }
    }
    return refuse(QStringLiteral("文件不存在"));
}

QJsonObject DeviceState::addTask(const Fields &f)
{
    const QString name = QString::fromUtf8(f.value("name")).trimmed();
    if (name.isEmpty())
        return refuse(QStringLiteral("任务名不能为空"));
    // The plan has to exist when the task is added. The remaining fields are stored as sent, with
    // numbers that are missing becoming 0.
    if (planIndex(f.value("plantid").toInt()) < 0)
        return refuse(QStringLiteral("方案不存在"));
    tasks.append(QJsonObject{{"id", nextTaskId++},
                             {"plantid", f.value("plantid").toInt()},
                             {"name", name},
                             {"playmode", f.value("playmode").toInt()},
                             {"starttime", QString::fromUtf8(f.value("starttime"))},
                             {"endtime", QString::fromUtf8(f.value("endtime"))},
                             {"task_status", 1},
                             {"mask", QString::fromUtf8(f.value("mask"))},
                             {"fenqu", QString::fromUtf8(f.value("fenqu"))},
                             {"files", QString::fromUtf8(f.value("files"))},
                             {"iswaring", false},
                             {"isplaying", false}});
    return ok({{"info", QStringLiteral("添加成功")}});
}

QJsonObject DeviceState::editTask(const Fields &f)
{
    const int i = taskIndex(f.value("id").toInt());
    if (i < 0)
        return refuse(QStringLiteral("任务不存在"));
    QJsonObject task = tasks[i].toObject();
    // Only the fields sent are changed; the rest of the task stays. The id serves to find the task
    // and is skipped, so an edit cannot renumber it.
    for (auto it = f.cbegin(); it != f.cend(); ++it) {
        if (it.key() == "id")
            continue;
        // These must be stored as JSON numbers. toInt() on a JSON string gives 0, so a "plantid"
        // kept as text would drop the task from tasksOf() for its plan.
        const bool numeric =
            it.key() == "playmode" || it.key() == "task_status" || it.key() == "plantid";
        task[it.key()] =
            numeric ? QJsonValue(it.value().toInt()) : QJsonValue(QString::fromUtf8(it.value()));
    }
    tasks[i] = task;
    return ok({{"info", QStringLiteral("修改成功")}});
}

QJsonObject DeviceState::deleteTask(const Fields &f)
{
    const int i = taskIndex(f.value("id").toInt());
    if (i < 0)
        return refuse(QStringLiteral("任务不存在"));
    tasks.removeAt(i);
    // The list returned holds the remaining tasks of all plans, not just those of the deleted
    // task's plan.
    return ok({{"info", QStringLiteral("删除成功")}, {"list", tasks}});
}

QJsonObject DeviceState::setTaskFlag(const Fields &f, const QString &flag, bool value)
{
    const int id = f.value("id").toInt();
    // The alarm flag is rewritten on each task from the id alone, without using value. An id that
    // matches no task therefore clears the alarm everywhere and still gets a success reply, unlike
    // the other flags, which need an existing task.
    if (flag == "iswaring") {
        // One alarm task at most; id 0 clears it.
        for (int i = 0; i < tasks.size(); ++i) {
            QJsonObject t = tasks[i].toObject();
            t["iswaring"] = t.value("id").toInt() == id && id != 0;
            tasks[i] = t;
        }
        return ok({{"info", "OK"}});
    }
    const int i = taskIndex(id);
    if (i < 0)
        return refuse(QStringLiteral("任务不存在"));
    QJsonObject t = tasks[i].toObject();
    t[flag] = value;
    tasks[i] = t;
    return ok();
}

QJsonObject DeviceState::setMixer(const Fields &f)
{
    const int numid = f.value("numid").toInt();
    // Tested before the assignment because operator[] would otherwise create an entry for an
    // unknown number.
    if (!mixer.contains(numid))
        return refuse(QStringLiteral("no such control"));
    mixer[numid] = f.value("value").toInt();
    if (numid == 1) // the DAC volume is the settings page's "vol"
        settings["vol"] = mixer[numid];
    return ok();
}

DeviceReply DeviceState::handle(const QString &endpoint, const QList<FormPart> &parts)
{
    Fields f;
    // A field that is sent twice keeps its last value, since insert replaces. File parts are left
    // out and reach uploadFile through parts.
    for (const FormPart &p : parts)
        if (!p.isFile)
            f.insert(p.name, p.bytes);

    QJsonObject reply;
    if (endpoint == "user/list_plant") {
        // The empty text still counts as an "info" for ok(), so a plain listing does not carry the
        // default success message.
        reply = planReply(QString());
    } else if (endpoint == "user/add_plant") {
        reply = addPlan(f);
    } else if (endpoint == "user/del_plant") {
        reply = deletePlan(f);
    } else if (endpoint == "user/edit_plantname" || endpoint == "user/enable_plant" ||
               endpoint == "user/disable_plant" || endpoint == "user/edit_plantdate") {
        reply = editPlan(f, endpoint);
    } else if (endpoint == "user/listfile") {
        reply = ok({{"filelist", files}});
    } else if (endpoint == "user/uploadfile") {
        reply = uploadFile(parts);
    } else if (endpoint == "user/deletefile") {
        reply = deleteFile(f);
    } else if (endpoint == "user/add_task") {
        reply = addTask(f);
    } else if (endpoint == "user/list_task") {
        reply = ok({{"list", tasksOf(f.value("plantid").toInt())}});
    } else if (endpoint == "user/list_alltask") {
        reply = ok({{"info", QStringLiteral("获取成功")}, {"list", tasks}});
    } else if (endpoint == "user/del_task") {
        reply = deleteTask(f);
    } else if (endpoint == "user/edit_task") {
        reply = editTask(f);
    } else if (endpoint == "user/start_task") {
        reply = setTaskFlag(f, "isplaying", true);
    } else if (endpoint == "user/stop_task") {
        reply = setTaskFlag(f, "isplaying", false);
    } else if (endpoint == "user/save_waringid") {
        reply = setTaskFlag(f, "iswaring", true);
    } else if (endpoint == "user/get_amixer") {
        reply = ok({{"data", mixerDump()}});
    } else if (endpoint == "user/set_amixer") {
        reply = setMixer(f);
    } else if (endpoint == "user/get_config") {
        reply = config();
    } else if (endpoint == "user/set_Time") {
        const QDateTime t =
            QDateTime::fromString(QString::fromLatin1(f.value("value")), clockFormat);
        if (!t.isValid())
            return {200, QJsonDocument(refuse(QStringLiteral("时间格式错误"))).toJson()};
        // Keeps the difference, not the time itself: setting 10:05:00 when the system clock says
        // 10:00:00 stores 300 seconds.
        clockOffset = QDateTime::currentDateTime().secsTo(t);
        reply = config();
    } else if (endpoint == "user/save_fenqu6") {
        // This and user/save_waringid have to be tested before the general "user/save_" prefix,
        // which would otherwise store them as ordinary settings with a different reply.
        settings["fenqu6"] = QString::fromLatin1(f.value("fenqu6"));
        reply = ok({{"msg", QStringLiteral("分区输出已保存")}});
    } else if (endpoint.startsWith("user/save_")) {
        // The prefix "user/save_" is 10 characters long; what follows names both the form field
        // and, as a rule, the setting. For "user/save_fuwuip" the value is read from field
        // "fuwuip" but stored under "IP".
        const QString key = endpoint.mid(10);
        // The configuration reply shows the server address and port as IP and PORT.
        const QString shown = key == "fuwuip"     ? QStringLiteral("IP")
                              : key == "fuwuport" ? QStringLiteral("PORT")
                                                  : key;
        settings[shown] = QString::fromLatin1(f.value(key));
        reply = ok({{"info", QStringLiteral("保存成功")}});
    } else if (endpoint == "getvs/rividavo.php") {
        reply = launcherList.isEmpty()
                    ? QJsonObject{{"vs", 6}, {"name", "LumoraVexa"}, {"updateary", QJsonArray()}}
                    : launcherList;
    } else if (endpoint.startsWith("files/")) {
        const QString name = endpoint.mid(6);
        // Looked up in the map filled by load(), not in the storage directory, and returned as raw
        // bytes instead of JSON.
        if (!downloads.contains(name))
            return {404, "not found"};
        return {200, downloads.value(name)};
    } else if (endpoint == "getvs/zivedudezuz.php") {
        reply = firmwareList();
    } else if (endpoint == "user/update_self") {
        // Stored at once as the device's version, so the built-in firmware list moves along: at 5
        // it offers 6, and after an update to 6 it offers 7.
        settings["vs_code"] = QString::fromLatin1(f.value("vs_code"));
        reply = ok({{"info", QStringLiteral("升级中")}});
    } else {
        return {404, QJsonDocument(refuse(QStringLiteral("unknown request"))).toJson()};
    }
    return {200, QJsonDocument(reply).toJson(QJsonDocument::Compact)};
}

QJsonObject DeviceState::firmwareList() const
{
    // One version above the device's own, unless a test set the list.
    if (!firmware.isEmpty())
        return firmware;
    const int next = settings.value("vs_code").toString().toInt() + 1;
    // The checksum covers this short text, so a download has to deliver exactly these bytes to
    // match. For version 5 it is "firmware 6", and the list entry joins the download location and
    // the checksum with a '|'.
    const QByteArray image = "firmware " + QByteArray::number(next);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex());
    return {
        {"res", true},
        {"vs", next},
        {"updateary",
         QJsonArray{QJsonObject{
             {"url",
              QStringLiteral("http://127.0.0.1:12080/fw/lumora-%1.bin|%2").arg(next).arg(md5)}}}}};
}

QJsonObject DeviceState::snapshot() const
{
    // JSON object keys are strings, so control numbers are written as text; load() turns them back
    // into numbers. The launcher, firmware and download data are not part of the snapshot.
    QJsonObject m;
    for (auto it = mixer.cbegin(); it != mixer.cend(); ++it)
        m.insert(QString::number(it.key()), it.value());
    return {{"plans", plans},     {"tasks", tasks}, {"files", files},
            {"config", config()}, {"mixer", m},     {"mixerDump", mixerDump()}};
}

void DeviceState::load(const QJsonObject &patch)
{
    if (patch.contains("plans"))
        plans = patch.value("plans").toArray();
    if (patch.contains("tasks"))
        tasks = patch.value("tasks").toArray();
    if (patch.contains("files"))
        files = patch.value("files").toArray();
    // A member missing from the patch reads as an empty object, so the loop does nothing and the
    // current values stay. Controls that are not named keep theirs.
    const QJsonObject m = patch.value("mixer").toObject();
    for (auto it = m.begin(); it != m.end(); ++it)
        mixer[it.key().toInt()] = it.value().toInt();
    // An empty object here or for "firmware" is a way back: handle() and firmwareList() then use
    // their built-in answers again.
    if (patch.contains("launcher"))
        launcherList = patch.value("launcher").toObject();
    // Contents come as Base64 because JSON text cannot carry arbitrary bytes. Entries are added or
    // replaced by name, never removed.
    const QJsonObject d = patch.value("downloads").toObject();
    for (auto it = d.begin(); it != d.end(); ++it)
        downloads.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    if (patch.contains("firmware"))
        firmware = patch.value("firmware").toObject();
    const QJsonObject cfg = patch.value("config").toObject();
    // Settings are merged key by key. The "time" and "res" of a snapshot may end up here, but
    // config() overwrites both in its reply.
    for (auto it = cfg.begin(); it != cfg.end(); ++it)
        settings.insert(it.key(), it.value());
    // Moves the counters past the highest loaded id so that new entries cannot repeat one: plans 1
    // to 4 make the next id 5. qMax means that loading a shorter list does not lower them.
    for (const QJsonValue &p : plans)
        nextPlanId = qMax(nextPlanId, p.toObject().value("id").toInt() + 1);
    for (const QJsonValue &t : tasks)
        nextTaskId = qMax(nextTaskId, t.toObject().value("id").toInt() + 1);
}
