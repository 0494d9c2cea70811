// Gift message sent by the relay simulator -> relay frame read on a pty, with the channel
// idle (median and p99 over 200 gifts); and resident memory before and after 100,000 events
// pass through the controller's queue.
#include "app/mainwindow.h"
#include "liveroom/giftpage.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/myserial.h"
#include "support/memory.h"
#include "support/pty.h"
#include "support/simprocess.h"
#include "widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace
{

// Runs the event loop until done() holds or ms pass. Unlike QTest::qWaitFor, which sleeps
// 10 ms between rounds, this handles every event as it comes, so the delays measured are the
// program's own.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer wake; // the event loop's wait ends at the latest after ms
    wake.start(ms);
    while (!done()) {
        if (t.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Prompts::Recorder quiet;
    Prompts::install(&quiet);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QTextStream out(stdout);

    Pty board;
    const QString path = board.path;
    myserial::setPortLookup([path](const QString &) { return path; });
    MainWindow window;
    auto *ports = window.findChild<QComboBox *>("comboBox_serinfo");
    ports->addItem("board");
    ports->setCurrentText("board");
    window.findChild<QAbstractButton *>("pushButton_8")->click();
    auto *gifts = window.findChild<QComboBox *>("comboBox_gift");
    gifts->setCurrentIndex(gifts->findText("玫瑰"));
    window.findChild<QAbstractButton *>("pushButton_2")->click(); // 200 ms on channel 1
    window.findChild<QAbstractButton *>("checkBox_1")->click();

    QProcess relay;
    relay.start(LV_GIFTRELAY, {"--address", "127.0.0.54"});
    relay.waitForReadyRead(5000);
    window.findChild<QLineEdit *>("lineEdit")->setText("ws://127.0.0.54:8888");
    window.findChild<QAbstractButton *>("pushButton")->click();
    if (!QTest::qWaitFor([&] { return relay.readAll().contains("connected"); }, 5000))
        out << "relay did not connect\n";

    QList<qint64> latencies;
    for (int i = 0; i < 200; ++i) {
        const int before = board.frames.size();
        const qint64 sent = board.clock.elapsed();
        relay.write("gift 玫瑰 1 bench\n");
        if (waitFor([&] { return board.frames.size() > before; }, 2000))
            latencies << board.frames[before].first - sent;
        if (!QTest::qWaitFor(
                [&] { return !window.findChild<GiftPage *>()->controller()->isBusy(0); }, 2000))
            out << "channel stayed busy\n";
        QTest::qWait(20 + (i * 37) % 100); // spread the sends over the dispatcher's tick
    }
    std::sort(latencies.begin(), latencies.end());
    out << "gift -> relay frame, idle channel, " << latencies.size() << " gifts: median "
        << latencies.value(latencies.size() / 2) << " ms, p99 "
        << latencies.value(latencies.size() * 99 / 100)
        << " ms (goals: median <= 55, p99 <= 101)\n";

    // 100,000 events offered to the queue, which keeps at most its limit; the channels hold
    // the gift, so those kept are dispatched.
    myserial closed;
    line_ctrl ctrl(&closed);
    GiftSetting s(new giftseting);
    s->kind = 0;
    s->count = 0;
    for (int td = 0; td < line_ctrl::Channels; ++td)
        ctrl.bindings[size_t(td)].insert(1, s);
    QCoreApplication::processEvents();
    const long before = statusKb("VmRSS");
    for (int i = 0; i < 100000; ++i)
        ctrl.get_in_gft(5, 1, 1, "观众", "https://a/b.png", "玫瑰", "https://g/r.png",
                        "sec-" + QString::number(i), QString::number(i));
    const long full = statusKb("VmRSS");
    for (int i = 0; i < 100000 / 8 + 10; ++i)
        for (int td = 0; td < 8; ++td)
            ctrl.timeroutman(), ctrl.timeroutman1(), ctrl.timeroutman2(), ctrl.timeroutman3(),
                ctrl.timeroutman4(), ctrl.timeroutman5(), ctrl.timeroutman6(), ctrl.timeroutman7(),
                ctrl.timeroutman8();
    QCoreApplication::processEvents();
    out << "100000 offered events (" << line_ctrl::MaxWaiting << " kept): resident " << before
        << " kB before, " << full << " kB queued, " << statusKb("VmRSS") << " kB drained ("
        << ctrl.waiting() << " left); goal: back within 5 MB\n";
    relay.kill();
    relay.waitForFinished();
    return 0;
}
