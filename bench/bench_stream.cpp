// The live broadcast at real time through the window: the PulseAudio source "tone.monitor"
// captured, encoded and streamed to the simulator's stream service for a while (10 minutes
// unless --seconds says otherwise). Prints the bytes a second the device received (128 kbit/s
// is 16,000) and the lag (time streamed minus audio received) at 1, 5 and 10 minutes.
//   --busy   the window also fills a 10,000-task list every second
//   --load   two other processes keep both cores busy meanwhile
// Needs a display (the window holds Qt Quick views) and the PulseAudio test source.
#include "app/mainwindow.h"
#include "plans/tasktext.h"
#include "support/simprocess.h"
#include "support/workdir.h"
#include "widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

namespace
{

double receivedBytes(const QString &address)
{
    const QJsonObject counts = SimControl(address).stream(true);
    return counts.contains("bytes") ? counts.value("bytes").toDouble() : -1;
}

QByteArray taskReply(int n)
{
    QJsonArray tasks;
    for (int i = 0; i < n; ++i)
        tasks.append(QJsonObject{{"id", i},
                                 {"plantid", 2},
                                 {"name", QString("任务%1").arg(i)},
                                 {"starttime", "08:00:00"},
                                 {"endtime", "08:45:00"},
                                 {"task_status", 1},
                                 {"files", "YQ==.mp3"}});
    return QJsonDocument(QJsonObject{{"res", true}, {"list", tasks}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds =
        args.contains("--seconds") ? args.value(args.indexOf("--seconds") + 1).toInt() : 600;
    const bool busy = args.contains("--busy");
    const bool load = args.contains("--load");
    QTextStream out(stdout);

    Prompts::Recorder quiet;
    Prompts::install(&quiet);
    WorkDir dir;
    SimProcess sim("127.0.0.45");
    if (!sim.started()) {
        out << "the simulator did not start\n";
        return 1;
    }
    QSettings("ip_sv.ini", QSettings::IniFormat).setValue("Settings/IPV4", sim.address());
    MainWindow window;
    window.show();
    auto *inputs = window.findChild<QComboBox *>("comboBox_yinyuan2");
    inputs->setCurrentIndex(inputs->findText("tone.monitor"));
    if (inputs->currentText() != "tone.monitor") {
        out << "the PulseAudio source tone.monitor is not listed\n";
        return 1;
    }

    QList<QProcess *> loaders;
    for (int i = 0; load && i < 2; ++i) {
        loaders << new QProcess(&app);
        loaders.last()->start("sh", {"-c", "while :; do :; done"});
    }
    QTimer filler;
    const QByteArray tasks = taskReply(10000);
    QObject::connect(&filler, &QTimer::timeout, [&] { window.hp_over(tasks, 14); });
    if (busy)
        filler.start(1000);

    auto *button = window.findChild<QAbstractButton *>("pushButton_29");
    auto *status = window.findChild<QLabel *>("label_rtc");
    button->click();
    while (status->text() != QStringLiteral("通信中...."))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QElapsedTimer streaming;
    streaming.start();
    out << "streaming for " << seconds << " s" << (busy ? ", window busy" : "")
        << (load ? ", both cores loaded" : "") << "\n";
    out.flush();

    double atMinute = 0, minuteTime = 0;
    QList<int> marks; // a line a minute; the goals speak of minutes 1, 5 and 10
    for (int m = 60; m <= seconds; m += 60)
        marks << m;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double t = streaming.elapsed() / 1000.0;
        const double bytes = receivedBytes(sim.address());
        const bool end = t >= seconds;
        if ((!marks.isEmpty() && t >= marks.first()) || end) {
            if (!marks.isEmpty() && marks.first() == 60) {
                atMinute = bytes;
                minuteTime = t;
            }
            if (!marks.isEmpty() && t >= marks.first())
                marks.removeFirst();
            out << "  at " << t << " s: " << qint64(bytes) << " bytes, " << bytes / t
                << " bytes/s, lag " << t - bytes / 16000.0 << " s\n";
            out.flush();
        }
        if (!end)
            return;
        if (atMinute > 0)
            out << "bytes/s from minute 1 to the end: " << (bytes - atMinute) / (t - minuteTime)
                << " (goal 16000 +- 0.5%)\n";
        app.quit();
    });
    sampler.start(1000);
    app.exec();
    button->click();
    for (QProcess *p : loaders) {
        p->kill();
        p->waitForFinished();
    }
    return 0;
}
