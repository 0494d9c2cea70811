// Stall probe: how late a 10 ms timer fires on the window's thread over 60 s (or --seconds),
// with the window shown, the broadcast streaming the PulseAudio source "tone.monitor" to the
// simulator, and the gift feed driving a relay board on a pty five times a second. Every stall
// of that thread delays the relay dispatcher, the overlays and the capture alike.
#include "boardwindow.h"
#include "stallprobe.h"
#include "support/pty.h"
#include "support/simprocess.h"
#include "support/workdir.h"
#include "widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds =
        args.contains("--seconds") ? args.value(args.indexOf("--seconds") + 1).toInt() : 60;
    QTextStream out(stdout);
    Prompts::Recorder quiet;
    Prompts::install(&quiet);
    WorkDir dir;
    SimProcess sim("127.0.0.46");
    QSettings("ip_sv.ini", QSettings::IniFormat).setValue("Settings/IPV4", sim.address());
    BoardWindow bench; // the window, its relay board on a pty
    Pty &board = bench.board;
    MainWindow &window = bench.window;
    if (!bench.open())
        out << "the window was not shown\n";
    auto click = [&](const char *name) { bench.click(name); };
    auto *gifts = window.findChild<QComboBox *>("comboBox_gift");
    gifts->setCurrentIndex(gifts->findText("玫瑰"));
    click("pushButton_2"); // 200 ms on channel 1
    click("checkBox_1");

    QProcess relay;
    relay.start(LV_GIFTRELAY, {"--address", "127.0.0.47"});
    relay.waitForReadyRead(5000);
    window.findChild<QLineEdit *>("lineEdit")->setText("ws://127.0.0.47:8888");
    click("pushButton");
    if (!QTest::qWaitFor([&] { return relay.readAll().contains("connected"); }, 5000))
        out << "the gift relay did not connect\n";

    auto *inputs = window.findChild<QComboBox *>("comboBox_yinyuan2");
    inputs->setCurrentIndex(inputs->findText("tone.monitor"));
    click("pushButton_29");
    auto *status = window.findChild<QLabel *>("label_rtc");
    if (!QTest::qWaitFor([&] { return status->text() == QStringLiteral("通信中...."); }, 10000))
        out << "the broadcast did not start\n";

    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { relay.write("gift 玫瑰 1 stall\n"); });
    feed.start(200);

    StallProbe probe;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &app, &QApplication::quit);
    probe.start();
    end.start(seconds * 1000);
    app.exec();

    out << "10 ms timer over " << seconds << " s (" << probe.ticks() << " ticks), lateness: median "
        << probe.lateMs(500) << " ms, p99 " << probe.lateMs(990) << " ms, max " << probe.worstMs()
        << " ms (goal: p99 <= 5); " << board.frames.size() << " relay frames, broadcast "
        << (status->text() == QStringLiteral("通信中....") ? "on" : "off") << "\n";
    click("pushButton_29");
    relay.kill();
    relay.waitForFinished();
    return 0;
}
