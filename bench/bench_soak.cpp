// Soak: the window running everything at once for an hour (or --minutes N). A broadcast of
// the PulseAudio source "tone.monitor" to three simulated devices (127.0.10.1-3, the first the
// window's own), the gift feed at 20 gifts a second (127.0.10.10) driving the relay board on a
// pty with the overlays shown, the fleet view reading 50 simulated devices every 10 s
// (127.0.9.1-47 and the three receivers) and the plan list asked of the device every 5 s.
//
// Each minute: resident memory (and the heap in use), open descriptors and threads (their lowest of
// the minute, sampled each second, so a reading in flight does not count as growth), bytes a second
// each device received over the minute, relay frames, plan list requests and replies, gifts
// waiting. Every plan list request must have its reply. From minute 5 on (the start-up's caches are
// filled by then) it fails when
//  - memory grows by more than 5 MB an hour: least-squares slope over the minute samples;
//  - descriptors or threads at the end exceed minute 5's;
//  - a device's rate from minute 5 to the end is off 16,000 bytes/s by more than 0.5 %
//    (over the whole span: one minute's figure moves by a block, 1440 bytes, with the moment
//    it is sampled; the per-minute figures are printed only);
// and, throughout, when a relay channel stays closed 2 s past its 200 ms action, by the
// frames read on the pty, or is still closed at the end beyond that.
// Needs an X server and the PulseAudio test source (scripts/test.sh shows how to start them).
#include "boardwindow.h"
#include "deviceapi/devicesession.h"
#include "deviceapi/requestcodes.h"
#include "fleet/fleetmonitor.h"
#include "fleet/openfiles.h"
#include "fleetview/fleetwindow.h"
#include "liveroom/giftpage.h"
#include "liveroom/line_ctrl.h"
#include "support/memory.h"
#include "support/pty.h"
#include "support/simprocess.h"
#include "support/workdir.h"
#include "widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <array>
#include <climits>
#include <memory>

namespace
{

constexpr double Rate = 16000;     // bytes a second of a 128 kbit/s stream
constexpr int HoldMs = 200;        // each gift's closure
constexpr int RelaySlackMs = 2000; // beyond the hold, for a busy machine
constexpr double MaxGrowthMb = 5;  // an hour
const QStringList receivers{"127.0.10.1", "127.0.10.2", "127.0.10.3"};
const QString fleetRange = QStringLiteral("127.0.9.1-127.0.9.47");
const QString feedAddress = QStringLiteral("127.0.10.10");
// Gifts bound to channels 1 to 4 in turn, every fourth gift of the feed; the others are
// catalogue gifts no ticked channel holds. Five actions a second leave the dispatcher (ten
// starts a second at most) room to catch up after a stall.
const QStringList boundGifts{"小心心", "玫瑰", "棒棒糖", "鲜花"};
const QStringList otherGifts{"墨镜", "啤酒", "墨镜"};

int openDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

double receivedBytes(const QString &address)
{
    const QJsonObject counts = SimControl(address).stream(true);
    return counts.contains("bytes") ? counts.value("bytes").toDouble() : -1;
}

// Least-squares slope of y over x.
double slope(const QList<double> &x, const QList<double> &y)
{
    const int n = x.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// A channel's relay over the frames of the board: every closure opened again in time.
class RelayWatch
{
public:
    // Takes frames read since the last call, at their read times (ms).
    void take(const QList<QPair<qint64, QByteArray>> &frames)
    {
        for (int i = 0; i < frames.size(); ++i) {
            const QByteArray &f = frames[i].second;
            for (int td = 0; td < line_ctrl::Channels; ++td) {
                const bool on = (f[6 - td / 4] & (0x08 >> (td % 4))) != 0;
                if (on && closedAt[td] < 0)
                    closedAt[td] = frames[i].first;
                if (!on && closedAt[td] >= 0) {
                    longest = qMax(longest, frames[i].first - closedAt[td]);
                    if (frames[i].first - closedAt[td] > HoldMs + RelaySlackMs)
                        ++late;
                    closedAt[td] = -1;
                    ++closures;
                }
            }
        }
    }
    // Channels closed longer than an action and its slack at now.
    int stuck(qint64 now) const
    {
        int n = 0;
        for (qint64 at : closedAt)
            n += at >= 0 && now - at > HoldMs + RelaySlackMs;
        return n;
    }
    int late = 0;
    int closures = 0;
    qint64 longest = 0;

private:
    std::array<qint64, line_ctrl::Channels> closedAt{-1, -1, -1, -1, -1, -1, -1, -1};
};

struct Minute {
    double t = 0; // seconds since the load started
    long rssKb = 0;
    long heapKb = 0; // in use: a leak shows here, the allocator settling in does not
    int fds = 0;
    int threads = 0;
    QList<double> bytes;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    raiseOpenFileLimit(); // as the program does at start
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, int otherwise) {
        return args.contains(name) ? args.value(args.indexOf(name) + 1).toInt() : otherwise;
    };
    const int minutes = option("--minutes", 60);
    const int settleMinutes = option("--settle", 5); // minutes before the limits apply
    // Parts to leave out ("gifts,fleet,plans"), to find the one that grows.
    const QStringList without = args.contains("--without")
                                    ? args.value(args.indexOf("--without") + 1).split(',')
                                    : QStringList();
    QTextStream out(stdout);
    if (minutes <= settleMinutes + 1) {
        out << "--minutes must be over " << settleMinutes + 1 << "\n";
        return 2;
    }
    Prompts::Recorder quiet;
    Prompts::install(&quiet);
    WorkDir dir;

    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const QString &address : receivers) {
        sims.push_back(std::make_unique<SimProcess>(address));
        if (!sims.back()->started()) {
            out << "the simulator on " << address << " did not start\n";
            return 1;
        }
    }
    SimFleetProcess fleetSim(fleetRange);
    if (!fleetSim.started()) {
        out << "the fleet simulator did not start: " << fleetSim.output() << "\n";
        return 1;
    }
    QSettings("ip_sv.ini", QSettings::IniFormat).setValue("Settings/IPV4", receivers[0]);
    QFile list("fleet.txt");
    list.open(QIODevice::WriteOnly);
    for (const QString &address : receivers)
        list.write(address.toUtf8() + '\n');
    for (int i = 1; i <= 47; ++i)
        list.write("127.0.9." + QByteArray::number(i) + '\n');
    list.close();

    BoardWindow bench; // the window, its relay board on a pty
    Pty &board = bench.board;
    MainWindow &window = bench.window;
    if (!bench.open())
        out << "the window was not shown\n";
    auto click = [&](const char *name) { bench.click(name); };
    auto *gifts = window.findChild<QComboBox *>("comboBox_gift");
    auto *channel = window.findChild<QComboBox *>("comboBox_line");
    const char *boxes[] = {"checkBox_1", "checkBox_2", "checkBox_3", "checkBox_4"};
    for (int td = 0; td < boundGifts.size(); ++td) {
        gifts->setCurrentIndex(gifts->findText(boundGifts[td]));
        channel->setCurrentIndex(td);
        click("pushButton_2"); // 200 ms, one closure
        click(boxes[td]);
    }
    click("pushButton_3"); // the overlays: rules, player, queue
    click("pushButton_4");
    click("pushButton_5");

    QProcess relay;
    relay.start(LV_GIFTRELAY, {"--address", feedAddress});
    relay.waitForReadyRead(5000);
    window.findChild<QLineEdit *>("lineEdit")->setText("ws://" + feedAddress + ":8888");
    click("pushButton");
    if (!QTest::qWaitFor([&] { return relay.readAll().contains("connected"); }, 5000)) {
        out << "the gift relay did not connect\n";
        return 1;
    }
    // It acknowledges every gift: read and dropped, not kept in this process.
    QObject::connect(&relay, &QProcess::readyReadStandardOutput,
                     [&relay] { relay.readAllStandardOutput(); });

    // The broadcast to the three receivers.
    auto *targets = window.findChild<QListWidget *>("listWidget_cast_targets");
    for (int i = 0; i < targets->count(); ++i)
        targets->item(i)->setCheckState(
            receivers.contains(targets->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                : Qt::Unchecked);
    auto *inputs = window.findChild<QComboBox *>("comboBox_yinyuan2");
    inputs->setCurrentIndex(inputs->findText("tone.monitor"));
    click("pushButton_29");
    auto *status = window.findChild<QLabel *>("label_rtc");
    if (!QTest::qWaitFor([&] { return status->text() == QStringLiteral("通信中...."); }, 10000)) {
        out << "the broadcast did not start\n";
        return 1;
    }

    // The fleet view, reading every 10 s while shown.
    if (!without.contains("fleet"))
        click("pushButton_fleetview");
    auto *view = window.findChild<FleetWindow *>();
    int fleetReadings = 0;
    if (view)
        QObject::connect(view->monitor(), &FleetMonitor::readingsFinished,
                         [&fleetReadings] { ++fleetReadings; });

    // The plan list every 5 s.
    int planReplies = 0;
    QObject::connect(window.session(), &DeviceSession::replied,
                     [&planReplies](QByteArray, int code) {
                         planReplies += code == int(RequestCode::PlanList);
                     });
    const int repliesAtStart = planReplies;
    int planAsks = 0;
    QTimer planTimer;
    QObject::connect(&planTimer, &QTimer::timeout, [&] {
        click("pushButton_getfangan");
        ++planAsks;
    });
    if (!without.contains("plans"))
        planTimer.start(5000);

    int sent = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const QString &name = sent % 4 == 0 ? boundGifts[sent / 4 % 4] : otherGifts[sent % 4 - 1];
        relay.write(QString("gift %1 1 soak\n").arg(name).toUtf8());
        ++sent;
    });
    if (!without.contains("gifts"))
        feed.start(50);

    out << "soak for " << minutes << " minutes: broadcast to " << receivers.join(", ")
        << ", 20 gifts/s, fleet view of 50 devices, plan list every 5 s"
        << (without.isEmpty() ? QString() : ", without " + without.join(',')) << "\n";
    out.flush();

    auto *controller = window.findChild<GiftPage *>()->controller();
    RelayWatch relays;
    int frames = 0;
    QList<Minute> samples;
    int lowFds = INT_MAX, lowThreads = INT_MAX;
    QList<double> lastBytes;
    double lastT = 0;
    int lastFrames = 0;
    for (const QString &h : receivers)
        lastBytes << receivedBytes(h);
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        relays.take(board.frames);
        frames += board.frames.size();
        board.frames.clear(); // taken: the benchmark keeps no record that grows
        lowFds = qMin(lowFds, openDescriptors());
        lowThreads = qMin(lowThreads, int(statusKb("Threads")));
        const double t = clock.elapsed() / 1000.0;
        if (t < 60.0 * (samples.size() + 1))
            return;
        Minute m;
        m.t = t;
        m.rssKb = statusKb("VmRSS");
        m.heapKb = heapInUseKb();
        m.fds = lowFds;
        m.threads = lowThreads;
        for (const QString &h : receivers)
            m.bytes << receivedBytes(h);
        samples << m;
        lowFds = lowThreads = INT_MAX;
        out << "minute " << samples.size() << ": resident " << m.rssKb << " kB (heap in use "
            << m.heapKb << " kB), " << m.fds << " fds, " << m.threads << " threads; bytes/s";
        for (int i = 0; i < receivers.size(); ++i)
            out << " " << QString::number((m.bytes[i] - lastBytes[i]) / (t - lastT), 'f', 0);
        out << "; " << frames - lastFrames << " relay frames (" << relays.closures
            << " closures, longest " << relays.longest << " ms), " << controller->waiting()
            << " gifts waiting; plan list " << planAsks << " asked, "
            << planReplies - repliesAtStart << " replies; " << fleetReadings
            << " fleet readings; broadcast "
            << (status->text() == QStringLiteral("通信中....") ? "on" : "off") << "\n";
        out.flush();
        lastBytes = m.bytes;
        lastT = t;
        lastFrames = frames;
        if (samples.size() >= minutes)
            app.quit();
    });
    sampler.start(1000);
    app.exec();
    feed.stop();
    planTimer.stop();

    // The verdict, from minute 5 on.
    QStringList failures;
    const Minute &settled = samples[settleMinutes - 1];
    const Minute &last = samples.last();
    QList<double> hours, mb, heapMb;
    for (int i = settleMinutes - 1; i < samples.size(); ++i) {
        hours << samples[i].t / 3600;
        mb << samples[i].rssKb / 1024.0;
        heapMb << samples[i].heapKb / 1024.0;
    }
    const double growth = slope(hours, mb);
    const double heapGrowth = slope(hours, heapMb);
    if (growth > MaxGrowthMb)
        failures << QString("memory grows %1 MB/h").arg(growth, 0, 'f', 1);
    if (last.fds > settled.fds)
        failures << QString("descriptors %1 -> %2").arg(settled.fds).arg(last.fds);
    if (last.threads > settled.threads)
        failures << QString("threads %1 -> %2").arg(settled.threads).arg(last.threads);
    QStringList rates;
    for (int i = 0; i < receivers.size(); ++i) {
        const double rate = (last.bytes[i] - settled.bytes[i]) / (last.t - settled.t);
        rates << QString::number(rate, 'f', 1);
        if (qAbs(rate - Rate) > Rate * 0.005)
            failures << QString("%1 at %2 bytes/s").arg(receivers[i]).arg(rate, 0, 'f', 1);
    }
    relays.take(board.frames);
    if (relays.late > 0)
        failures << QString("%1 closures opened late").arg(relays.late);
    if (const int stuck = relays.stuck(board.clock.elapsed()))
        failures << QString("%1 channels left closed").arg(stuck);
    if (relays.closures == 0 && !without.contains("gifts"))
        failures << "no relay closures";
    // The last request may still be on its way.
    if (planReplies - repliesAtStart < planAsks - 1)
        failures << QString("plan list: %1 asked, %2 replies")
                        .arg(planAsks)
                        .arg(planReplies - repliesAtStart);
    if (status->text() != QStringLiteral("通信中...."))
        failures << "the broadcast ended";

    out << "summary over " << minutes << " min, from minute " << settleMinutes << ": memory "
        << settled.rssKb << " -> " << last.rssKb << " kB, slope " << QString::number(growth, 'f', 2)
        << " MB/h (goal <= " << MaxGrowthMb << "), heap in use " << settled.heapKb << " -> "
        << last.heapKb << " kB, slope " << QString::number(heapGrowth, 'f', 2) << " MB/h; fds "
        << settled.fds << " -> " << last.fds << ", threads " << settled.threads << " -> "
        << last.threads << " (goal: no growth); bytes/s " << rates.join(", ")
        << " (goal 16000 +- 0.5%); " << relays.closures << " relay closures, longest "
        << relays.longest << " ms, " << relays.late << " late (goal: none past " << HoldMs << " + "
        << RelaySlackMs << " ms); " << sent << " gifts sent; plan list " << planAsks << " asked, "
        << planReplies - repliesAtStart << " replies; " << fleetReadings << " fleet readings\n";
    out << (failures.isEmpty() ? "PASS" : "FAIL: " + failures.join("; ")) << "\n";
    out.flush();
    click("pushButton_29");
    relay.kill();
    relay.waitForFinished();
    return failures.isEmpty() ? 0 : 1;
}
