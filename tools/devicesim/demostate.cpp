/*
 * Builds a ready-made device content as one JSON patch with plans, tasks, files and a setting.
 * Three chimes are synthesised as raw samples and piped through an external encoder into the
 * storage directory, which must already exist; each one that succeeds gets a file entry. Tasks
 * refer to plans by id and to files by device name, in the same member layout that DeviceState
 * itself writes.
 */
#include "demostate.h"

#include "devicestate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTextStream>

#include <cmath>

namespace
{

// Two seconds of a two-note chime, 44.1 kHz stereo, 16-bit little-endian.
QByteArray chime(double first, double second)
{
    // Two seconds at 44100 frames of 4 bytes give 352800 bytes. The fade falls from 1 to 0 within
    // each second, so the second note starts again at full strength.
    QByteArray pcm;
    const int rate = 44100;
    for (int i = 0; i < 2 * rate; ++i) {
        const double t = double(i) / rate;
        const double hz = t < 1 ? first : second;
        const double fade = 1 - std::fmod(t, 1.0);
        const auto s = qint16(9000 * fade * std::sin(2 * M_PI * hz * t));
        for (int ch = 0; ch < 2; ++ch)
            pcm.append(reinterpret_cast<const char *>(&s), 2);
    }
    return pcm;
}

// Encodes the chime into the device's storage; an empty object when the encoder is missing.
QJsonObject audioFile(const QString &storageDir, const QString &name, double first, double second)
{
    const QString deviceName = DeviceState::deviceFileName(name);
    const QString path = storageDir + '/' + deviceName;
    QProcess lame;
    lame.start("lame", {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                        "--little-endian", "-b", "128", "-", path});
    if (!lame.waitForStarted()) {
        QTextStream(stderr) << "demo: no lame program, " << name << " left out\n";
        return {};
    }
    lame.write(chime(first, second));
    // The encoder reads standard input until it ends. Without this close it would wait for more
    // samples and the wait below would run into its 20 seconds.
    lame.closeWriteChannel();
    QFile f(path);
    // The conditions run in order: the file is opened only once the encoder has finished with exit
    // code 0, so size and checksum describe the complete MP3.
    if (!lame.waitForFinished(20000) || lame.exitCode() != 0 || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return {{"utf8name", name},
            {"base64name", deviceName},
            {"size", double(bytes.size())},
            {"md5", QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())}};
}

QJsonObject plan(int id, const QString &name, int status, const QDate &from, const QDate &to)
{
    return {{"id", id},
            {"name", name},
            {"status", status},
            {"startdate", from.toString("yyyy-MM-dd")},
            {"enddate", to.toString("yyyy-MM-dd")}};
}

} // namespace

QJsonObject demoState(const QDate &today, const QString &storageDir)
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Wednesday moves back 2 days, a Sunday
    // 6, a Monday none.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // The names come from the stems alone, so the tasks keep their file references even when a
    // chime could not be encoded and is absent from the file list.
    const QString bell = DeviceState::deviceFileName("上课铃");
    const QString endBell = DeviceState::deviceFileName("下课铃");
    const QString music = DeviceState::deviceFileName("广播操");
    QJsonArray files;
    for (const QJsonObject &f :
         {audioFile(storageDir, "上课铃", 659, 523), audioFile(storageDir, "下课铃", 523, 659),
          audioFile(storageDir, "广播操", 440, 587)})
        if (!f.isEmpty())
            files.append(f);

    const QJsonArray plans{
        plan(1, "默认方案", 1, QDate(2020, 1, 1), QDate(2099, 12, 31)),
        plan(2, "本学期作息", 1, monday.addDays(-30), monday.addDays(120)),
        plan(3, "期中考试", 1, monday.addDays(2), monday.addDays(5)), // Wednesday to Friday
        plan(4, "寒假", 0, monday.addDays(120), monday.addDays(150)),
    };
    // Shared by reference with the lambda below, which increments it before use: tasks get ids
    // from 1 upwards in the order of the calls.
    int id = 0;
    QJsonArray tasks;
    // The exceptions to an ordinary task, filled in member order: {0} changes just the play mode,
    // {1, true} also sets the alarm flag, {2, false, 0} ends with a disabled status.
    struct Marks {
        int playmode = 1;
        bool alarm = false;
        int status = 1;
    };
    const auto task = [&](int planId, const QString &name, const char *start, const char *end,
                          const char *mask, const char *zones, const QString &file, Marks m = {}) {
        tasks.append(QJsonObject{{"id", ++id},
                                 {"plantid", planId},
                                 {"name", name},
                                 {"playmode", m.playmode},
                                 {"starttime", start},
                                 {"endtime", end},
                                 {"task_status", m.status},
                                 {"mask", mask},
                                 {"fenqu", zones},
                                 {"files", file},
                                 {"iswaring", m.alarm},
                                 {"isplaying", false}});
    };
    // One character per day, Monday first, where 0 marks a day on which the task runs. So this is
    // Monday to Friday, "0111111" is Monday alone, "1110111" Thursday and "1111100" the weekend.
    const char *weekdays = "0000011";
    task(2, "早读", "07:30:00", "07:35:00", weekdays, "111111", bell);
    task(2, "升旗仪式", "07:50:00", "08:05:00", "0111111", "100000", music, {0});
    task(2, "第一节上课", "08:00:00", "08:01:00", weekdays, "110000", bell);
    task(2, "第一节下课", "08:45:00", "08:46:00", weekdays, "111111", endBell);
    task(2, "课间操", "09:30:00", "09:50:00", weekdays, "111111", music, {2});
    task(2, "午休音乐", "12:00:00", "12:30:00", weekdays, "110000", music, {3});
    task(2, "午间广播", "12:10:00", "12:20:00", weekdays, "001100", bell);
    task(2, "下午上课", "14:00:00", "14:01:00", weekdays, "111111", bell);
    task(2, "眼保健操", "15:30:00", "15:35:00", weekdays, "111111", music);
    task(2, "放学", "17:00:00", "17:05:00", weekdays, "111111", endBell);
    task(3, "考试开始", "09:00:00", "09:01:00", weekdays, "001100", bell);
    task(3, "考试结束", "11:00:00", "11:01:00", weekdays, "001100", endBell);
    task(2, "消防演练", "10:30:00", "10:35:00", "1110111", "111111", endBell, {1, true});
    task(2, "周末音乐", "10:00:00", "11:00:00", "1111100", "110000", music, {2, false, 0});
    // Zones take effect on this device: the lunch tasks on disjoint zones do not collide.
    return {{"plans", plans},
            {"tasks", tasks},
            {"files", files},
            {"config", QJsonObject{{"isfenqu", "1"}}}};
}
