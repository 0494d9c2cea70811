/*
 * Reads one device's restore result from JSON into a RestoreReport and words it for the window.
 * read() takes the fields out once, and the two text functions work from that struct alone: one
 * tells the outcome, the other asks before a restore. Both gather lines and join them with
 * newlines.
 */
#include "fleet/restorereport.h"

#include <QJsonArray>

namespace
{

QStringList texts(const QJsonValue &steps)
{
    QStringList out;
    for (const QJsonValue &s : steps.toArray())
        out << s.toObject().value("text").toString();
    return out;
}

QStringList strings(const QJsonValue &list)
{
    QStringList out;
    for (const QJsonValue &v : list.toArray())
        out << v.toString();
    return out;
}

QStringList indented(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << "  " + line;
    return out;
}

QStringList missingLines(const RestoreReport &r)
{
    QStringList out;
    for (const QString &m : r.missingFiles)
        out << QStringLiteral("缺少音频文件：") + m;
    return out;
}

} // namespace

RestoreReport RestoreReport::read(const QJsonObject &result)
{
    RestoreReport r;
    // QJsonValue conversions do not fail: an absent or wrongly typed field reads as false, an
    // empty string or an empty list.
    r.ok = result.value("ok").toBool();
    r.error = result.value("error").toString();
    r.dryRun = result.value("dryRun").toBool();
    r.otherDevice = result.value("otherDevice").toString();
    // The key is tested, not its contents: an empty wouldDo still means the device was read and
    // needs no change.
    r.previewed = result.contains("wouldDo");
    r.wouldDo = texts(result.value("wouldDo"));
    r.done = texts(result.value("done"));
    r.notDone = texts(result.value("notDone"));
    for (const QJsonValue &v : result.value("refused").toArray())
        r.refused.append(
            {v.toObject().value("text").toString(), v.toObject().value("error").toString()});
    r.missingFiles = strings(result.value("missingFiles"));
    r.notes = strings(result.value("notes"));
    return r;
}

QString restoreOutcomeText(const RestoreReport &r)
{
    QStringList lines;
    lines << (r.ok ? QStringLiteral("恢复完成") : QStringLiteral("恢复失败：") + r.error);
    lines << QStringLiteral("已完成 %1 项").arg(r.done.size()) << indented(r.done);
    if (!r.notDone.isEmpty())
        lines << QStringLiteral("未完成：") << indented(r.notDone);
    // Both texts go into one arg() call, so a "%2" inside a step's text is not itself replaced.
    for (const RestoreReport::Refusal &v : r.refused)
        lines << QStringLiteral("设备拒绝：%1（%2）").arg(v.step, v.error);
    lines << missingLines(r);
    for (const QString &n : r.notes)
        lines << QStringLiteral("注意：") + n;
    return lines.join('\n');
}

QString restoreQuestionText(const RestoreReport &r)
{
    QStringList lines;
    if (!r.otherDevice.isEmpty())
        lines << QStringLiteral("注意：这不是备份所来自的设备（%1）").arg(r.otherDevice);
    lines << QStringLiteral("将进行以下 %1 项修改：").arg(r.wouldDo.size()) << indented(r.wouldDo);
    lines << missingLines(r);
    lines << QStringLiteral("确定恢复吗？");
    return lines.join('\n');
}
