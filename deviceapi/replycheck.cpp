/*
 * Judges a parsed reply from the envelope and the request code alone, keeping no state between
 * calls. checkReply() tests the code range, then the readable body, then the device's own flag,
 * and the first test that fails decides the verdict. Two groups of codes read that flag
 * differently: one demands a true res, the other objects only to an explicit refusal.
 * deviceAnswer() applies the second reading whatever the code.
 */
#include "deviceapi/replycheck.h"

#include "deviceapi/requestcodes.h"

namespace
{

// For these codes a missing res is a failure too, and so is a numeric 1, because toBool() yields
// false for anything but a JSON true.
bool testsDeviceFlag(int code)
{
    switch (code) {
    case RequestCode::AddPlan:
    case RequestCode::DeletePlan:
    case RequestCode::RenamePlan:
    case RequestCode::PlanStatus:
    case RequestCode::PlanDates:
    case RequestCode::FirmwareList:
        return true;
    default:
        return false;
    }
}

// Commands whose refusal the device says with res false: the device's text is shown and the
// page keeps what it showed (the codes above say it with their own texts).
bool refusalCounts(int code)
{
    switch (code) {
    case RequestCode::DeleteFile:
    case RequestCode::EditTask:
    case RequestCode::MixerRead:
    case RequestCode::MixerSet:
    case RequestCode::SaveSetting:
    case RequestCode::Config:
    case RequestCode::ZoneOutputs:
    case RequestCode::StartTask:
    case RequestCode::StopTask:
    case RequestCode::AlarmTask:
    case RequestCode::FirmwareUpdate:
        return true;
    default:
        return false;
    }
}

QString notJsonText(int code)
{
    if (code == RequestCode::FirmwareList)
        return QStringLiteral("服务不能访问");
    if (code == RequestCode::FirmwareUpdate)
        return QStringLiteral("升级失败");
    if (code == RequestCode::Upload)
        return QStringLiteral("上传失败：设备的回复无法读取");
    return QString();
}

} // namespace

ReplyVerdict checkReply(const QJsonObject &envelope, int code)
{
    ReplyVerdict v;
    // A code such as -1 or 27 gets the default verdict: no effect and no box.
    if (code < 0 || code > RequestCode::Last)
        return v;
    if (!envelope.value("res").toBool()) {
        // The box appears even for codes without a text in notJsonText(); only Dropped stays
        // silent.
        v.showBox = code != RequestCode::Dropped;
        v.text = notJsonText(code);
        return v;
    }
    v.obj = envelope.value("obj").toObject();
    if (testsDeviceFlag(code) && !v.obj.value("res").toBool()) {
        v.showBox = true;
        v.text = code == RequestCode::FirmwareList ? QStringLiteral("没有需要升级的数据")
                                                   : v.obj.value("info").toString();
        return v;
    }
    if (refusalCounts(code) && deviceRefused(v.obj)) {
        v.showBox = true;
        v.text = refusalText(v.obj);
        return v;
    }
    v.proceed = true;
    return v;
}

QString refusalText(const QJsonObject &obj)
{
    const QString info = obj.value("info").toString();
    if (!info.isEmpty())
        return info;
    const QString msg = obj.value("msg").toString();
    return msg.isEmpty() ? QStringLiteral("设备拒绝了这个请求") : msg;
}

bool deviceRefused(const QJsonObject &obj)
{
    // Each JSON type is tested by itself, since toBool() alone would turn a res of 1 or "true"
    // into a refusal.
    const QJsonValue r = obj.value(QLatin1String("res"));
    if (r.isBool())
        return !r.toBool();
    if (r.isDouble())
        return r.toDouble() == 0;
    if (r.isString())
        return r.toString() == QLatin1String("false") || r.toString() == QLatin1String("0");
    return false;
}

DeviceAnswer deviceAnswer(const QJsonObject &envelope)
{
    if (!envelope.value("res").toBool())
        return DeviceAnswer::Unreadable;
    return deviceRefused(envelope.value("obj").toObject()) ? DeviceAnswer::Refused
                                                           : DeviceAnswer::Accepted;
}
