// The relay frame, the relay port over a pty, and the channel controller's timing.
#include "liveroom/actionplan.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/myserial.h"
#include "liveroom/relayframe.h"
#include "liveroom/sqlite.h"
#include "support/framelog.h"
#include "support/pty.h"

#include <QSignalSpy>

#include <QtTest>
#include <limits>

// Lets RelayStates be stored in a QVariant, which the data table of frames() needs. It has to
// stand at global scope, ahead of the addColumn and QFETCH that use it.
Q_DECLARE_METATYPE(RelayStates)

namespace
{

// Builds the states with the listed channels closed and the others open. closed({0, 7}) sets
// entries 0 and 7; closed({}) leaves them all open.
RelayStates closed(std::initializer_list<int> channels)
{
    RelayStates s{};
    for (int c : channels)
        s[size_t(c)] = true;
    return s;
}

// Kind 0 is a long closure of count ms per gift. Kind 1 is a train of cishu closures per gift,
// each count ms long and jiange ms apart. The gift id is fixed at 7, so a test that binds another
// gift sets its own.
GiftSetting binding(int kind, int count, int cishu = 1, int jiange = 200, const QString &info = "R")
{
    GiftSetting s(new giftseting);
    s->kind = kind;
    s->count = count;
    s->cishu = cishu;
    s->jiange = jiange;
    s->info = info;
    s->gifid = 7;
    s->gifurl = "https://x/g.png";
    return s;
}

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT
    std::unique_ptr<Pty> pty;
    std::unique_ptr<Pty> spare; // a second board
    std::unique_ptr<myserial> port;

    void openPort()
    {
        pty = std::make_unique<Pty>();
        spare = std::make_unique<Pty>();
        QVERIFY(!pty->path.isEmpty() && !spare->path.isEmpty());
        const QString path = pty->path;
        const QString other = spare->path;
        // The lookup is a static setting, not one of this port, so it holds copies of the paths. A
        // name other than the two gives an empty path, which stands for a port that does not
        // exist.
        myserial::setPortLookup([path, other](const QString &name) {
            return name == "board" ? path : name == "spare" ? other : QString();
        });
        port = std::make_unique<myserial>();
        QVERIFY(port->init_sar("board"));
        // Opening sends the stored states. That frame is waited for and then dropped, so the tests
        // count from zero; cleared too early, it would arrive later and shift their counts.
        QTRY_COMPARE(pty->frames.size(), 1); // the stored states, at once
        pty->frames.clear();
    }

private slots:
    // The port goes first: closing it still writes an all-open frame, which needs the pty at the
    // other end. The reset calls do nothing for tests that opened no port.
    void cleanup()
    {
        port.reset();
        pty.reset();
        spare.reset();
        myserial::setPortLookup(nullptr);
    }

    // Four channels share a byte, and the bytes run backwards: channel c sits in byte 6 - c / 4,
    // counted from 0, as the bit 8 >> (c % 4). Channel 7 is thus 01 in byte 5, and channel 23 is
    // 01 in byte 1. The first byte and the last two are the same in all rows.
    void frames_data()
    {
        QTest::addColumn<RelayStates>("states");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("all open") << closed({}) << QByteArray::fromHex("80000000000000001234");
        QTest::newRow("channel 0") << closed({0}) << QByteArray::fromHex("80000000000008001234");
        QTest::newRow("channel 3") << closed({3}) << QByteArray::fromHex("80000000000001001234");
        QTest::newRow("channel 4") << closed({4}) << QByteArray::fromHex("80000000000800001234");
        QTest::newRow("channels 0 and 7")
            << closed({0, 7}) << QByteArray::fromHex("80000000000108001234");
        QTest::newRow("channel 23") << closed({23}) << QByteArray::fromHex("80010000000000001234");
        QTest::newRow("channels 24-31 not sent")
            << closed({24, 31}) << QByteArray::fromHex("80000000000000001234");
    }
    void frames()
    {
        QFETCH(RelayStates, states);
        QFETCH(QByteArray, frame);
        QCOMPARE(relayFrame(states), frame);
    }

    void framesOnTheBoard()
    {
        openPort();
        QVERIFY(port->do_line(0, true));
        QVERIFY(port->do_line(7, true));
        QVERIFY(port->do_line(24, true)); // stored, sent unchanged
        QVERIFY(!port->do_line(32, true));
        QVERIFY(!port->do_line(-1, true));
        // The changes made while the first frame is on its way go out together in the next.
        QTRY_COMPARE(pty->frames.size(), 2);
        QCOMPARE(pty->frameBytes(),
                 (QList<QByteArray>{QByteArray::fromHex("80000000000008001234"),
                                    QByteArray::fromHex("80000000000108001234")}));
    }

    void statesSetWhileClosedGoOutWhenThePortOpens()
    {
        openPort();
        port->disconnect_sar();
        // False means that nothing was sent, yet the state is stored; the frame on reopening shows
        // channel 3 closed.
        QVERIFY(!port->do_line(3, true));
        QVERIFY(!port->write_data());
        QVERIFY(port->init_sar("board"));
        QTRY_COMPARE(pty->frames.size(), 2); // all open on closing, the stored states on opening
        QCOMPARE(pty->frames[1].second, QByteArray::fromHex("80000000000001001234"));
        QVERIFY(port->do_line(4, true));
        QTRY_COMPARE(pty->frames.last().second, QByteArray::fromHex("80000000000801001234"));
        // A failed open does not leave the former port in use: it has been closed by then.
        QVERIFY(!port->init_sar("no such port"));
        QVERIFY(!port->isOpen());
    }

    // Letting go of a board never leaves a relay closed on it; the states stay and go to the
    // board opened next.
    void lettingGoOfABoardOpensItsRelays()
    {
        openPort();
        QVERIFY(port->do_line(0, true));
        QTRY_COMPARE(pty->frames.size(), 1);
        port->disconnect_sar();
        QTRY_COMPARE(pty->frames.size(), 2);
        QCOMPARE(pty->frames.last().second, QByteArray::fromHex("80000000000000001234"));
        // No frame is expected from this call, so the count after reopening is 3; a second
        // all-open frame would make it 4.
        port->disconnect_sar(); // already closed: nothing more
        QVERIFY(port->init_sar("board"));
        QTRY_COMPARE(pty->frames.size(), 3);
        QCOMPARE(pty->frames.last().second, QByteArray::fromHex("80000000000008001234"));
        // Another port picked while open: the first board is let go of, the second told.
        QVERIFY(port->init_sar("spare"));
        // Switching sends the first board all relays open, while the second gets the stored states
        // with channel 0 closed. No relay stays closed on a board that is no longer driven.
        QTRY_COMPARE(pty->frames.size(), 4);
        QCOMPARE(pty->frames.last().second, QByteArray::fromHex("80000000000000001234"));
        QTRY_COMPARE(spare->frameBytes(),
                     QList<QByteArray>{QByteArray::fromHex("80000000000008001234")});
    }

    void relaysAreOpenedAtTheEnd()
    {
        openPort();
        QVERIFY(port->do_line(2, true));
        QTRY_COMPARE(pty->frames.size(), 1);
        // Destroying an open port does what disconnect_sar() does: the last frame opens all
        // relays.
        port.reset();
        QTRY_COMPARE(pty->frames.size(), 2);
        QCOMPARE(pty->frames.last().second, QByteArray::fromHex("80000000000000001234"));
    }

    void boardUnpluggedWhileOpen()
    {
        openPort();
        QSignalSpy lost(port.get(), &myserial::portLost);
        pty->hangUp();
        QTRY_COMPARE(lost.size(), 1); // noticed with nothing written, and the port let go of
        QVERIFY(!port->isOpen());
        QVERIFY(!port->do_line(1, true)); // not sent to a dead port, but stored
        // Plugged in again, the board gets what was asked meanwhile at once.
        QVERIFY(port->init_sar("spare"));
        QTRY_COMPARE(spare->frameBytes(),
                     QList<QByteArray>{QByteArray::fromHex("80000000000004001234")});
        QCOMPARE(lost.size(), 1);
    }

    // A board slower than the frames asked of it: letting go drops the frames still waiting,
    // so the all-open frame is the last the board gets, and it gets it.
    void lettingGoOfABacklogEndsAllOpen()
    {
        openPort();
        pty->readSlowly(115);
        FrameLog log(port.get());
        for (int i = 0; i < 20000; ++i) {
            port->do_line(0, i % 2 == 0);
            if (i % 100 == 0)
                QCoreApplication::processEvents(); // frames reach the system's buffer
        }
        QVERIFY(log.frames.size() > 100);
        port->disconnect_sar();
        QTRY_VERIFY(!pty->frames.isEmpty());
        // Whatever the board still had (the system's buffer), it ends with the all-open frame.
        int seen = -1;
        for (int waited = 0; seen != pty->frames.size() && waited < 10000; waited += 300) {
            seen = pty->frames.size();
            QTest::qWait(300);
        }
        QCOMPARE(pty->frames.size(), seen);
        QCOMPARE(pty->frames.last().second, QByteArray::fromHex("80000000000000001234"));
        QVERIFY2(seen < 20000, qPrintable(QString::number(seen))); // the backlog was dropped
    }

    // A board that stops taking frames while the states keep changing gets, once it takes
    // them again, the states as they are now after at most what the system itself held back,
    // not every stale frame in turn.
    void aStuckBoardCatchesUpAtOnce()
    {
        openPort();
        pty->stopReading();
        for (int i = 0; i < 100000; ++i) {
            port->do_line(0, i % 2 == 0);
            if (i % 1000 == 0)
                QCoreApplication::processEvents(); // the system's buffer fills meanwhile
        }
        port->do_line(0, false);
        port->do_line(5, true);
        const QByteArray now = QByteArray::fromHex("80000000000400001234");
        QTRY_VERIFY_WITH_TIMEOUT(
            (pty->drain(), pty->frames.value(pty->frames.size() - 1).second == now), 10000);
        const int taken = pty->frames.size();
        QVERIFY2(taken < 20000, qPrintable(QString::number(taken)));
        QTest::qWait(100);
        pty->drain();
        QCOMPARE(pty->frames.size(), taken); // nothing stale after it
    }

    void shortClosureTrain()
    {
        openPort();
        FrameLog log(port.get());
        line_ctrl ctrl(port.get());
        // Two gifts of 3 closures make 6 closures of 200 ms with 5 pauses of 500 ms between them:
        // 1200 + 2500 = 3700 ms, checked below less 1 ms for rounding.
        ctrl.bindings[2].insert(7, binding(1, 200, 3, 500));
        QSignalSpy current(&ctrl, &line_ctrl::current1);
        QElapsedTimer t;
        ctrl.get_in_gft(5, 2, 7, "观众", "https://a/b.png", "玫瑰", "https://g", "sec", "1");
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(ctrl.isBusy(2), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!ctrl.isBusy(2), 6000);
        const qint64 took = t.elapsed();
        // Leaves time for a surplus edge to show up before the edges are counted.
        QTest::qWait(100);
        const auto e = log.edges(2);
        QCOMPARE(e.size(), 12); // six closures, six openings
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(e[i].second, i % 2 == 0);
            // Timers may fire late on a loaded machine, never early: no closure or pause is
            // cut short (1 ms for the clock's rounding).
            if (i > 0) {
                const qint64 length = e[i].first - e[i - 1].first;
                // An odd edge opens the relay and so ends a closure of 200 ms; an even one closes
                // it after a pause of 500 ms.
                QVERIFY2(length >= (i % 2 ? 200 : 500) - 1, qPrintable(QString::number(length)));
            }
        }
        QVERIFY(took >= 3699);
        QTRY_COMPARE(pty->frames.size(), log.frames.size()); // the board got every frame
        // One signal for the action, not one for each of its closures.
        QCOMPARE(current.size(), 1);
        // The picture address came in as https and is handed on as http.
        QCOMPARE(current[0][0].toString(), QString("http://a/b.png"));
        // The number of gifts followed by the info text of the binding.
        QCOMPARE(current[0][2].toString(), QString("x2 R"));
        QCOMPARE(current[0][3].toString(), QString("https://x/g.png")); // the binding's picture
    }

    // Each channel runs its gifts in arrival order; a gift for a free channel does not wait
    // behind one for a busy channel.
    void channelsTakeTheirOwnGifts()
    {
        openPort();
        FrameLog log(port.get());
        line_ctrl ctrl(port.get());
        ctrl.bindings[0].insert(7, binding(0, 1000));
        GiftSetting other = binding(0, 300);
        other->gifid = 8;
        ctrl.bindings[1].insert(8, other);
        QSignalSpy removed(&ctrl, &line_ctrl::remove_form_waitList);
        ctrl.get_in_gft(5, 3, 7, "a", "", "玫瑰", "", "s1", "1");
        ctrl.get_in_gft(5, 1, 7, "b", "", "玫瑰", "", "s2", "2"); // waits for channel 0
        ctrl.get_in_gft(5, 1, 8, "c", "", "墨镜", "", "s3", "3"); // goes to channel 1 at once
        QTRY_COMPARE(removed.size(), 2);
        QCOMPARE(removed[0][3].toString(), QString("a"));
        QCOMPARE(removed[1][3].toString(), QString("c"));
        QVERIFY(ctrl.isBusy(0));
        QCOMPARE(ctrl.waiting(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 3, 6000);
        QCOMPARE(removed[2][3].toString(), QString("b"));
        const auto e = log.edges(0);
        QVERIFY(e.size() >= 2);
        QVERIFY2(e[1].first >= 2999, qPrintable(QString::number(e[1].first)));
    }

    // A waiting gift no ticked channel holds any more is dropped, said and taken off the
    // queue window; the gifts behind it go on.
    void unboundGiftsAreDropped()
    {
        myserial closedPort;
        line_ctrl idle(&closedPort);
        QSignalSpy dropped(&idle, &line_ctrl::unboundDropped);
        QSignalSpy removed(&idle, &line_ctrl::remove_form_waitList);
        idle.bindings[5].insert(8, binding(0, 100));
        idle.get_in_gft(5, 1, 9, "a", "", "火箭", "", "s-a", "1");
        idle.get_in_gft(5, 1, 8, "b", "", "墨镜", "", "s-b", "2");
        QTRY_COMPARE(idle.waiting(), 0);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped[0][0].toString(), QString("火箭"));
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed[0][7].toString(), QString("s-a"));
        QVERIFY(idle.isBusy(5)); // the port is closed: timing runs all the same
        QTRY_VERIFY(!idle.isBusy(5));
    }

    // A storm of gifts: the queue holds at most its limit and says when it turns gifts away,
    // texts are kept short, and every free channel takes a gift each tick.
    void theQueueIsBounded()
    {
        myserial closedPort;
        line_ctrl ctrl(&closedPort);
        for (int td = 0; td < line_ctrl::Channels; ++td)
            ctrl.bindings[size_t(td)].insert(td, binding(0, 100000));
        QSignalSpy added(&ctrl, &line_ctrl::add_in_waitList);
        QSignalSpy full(&ctrl, &line_ctrl::queueFull);
        const QString longText(100000, QChar('x'));
        for (int i = 0; i < 20000; ++i)
            ctrl.get_in_gft(5, 1, i % 8, longText, "http://a/" + longText, longText, "", longText,
                            longText);
        QCOMPARE(ctrl.waiting(), line_ctrl::MaxWaiting);
        QCOMPARE(added.size(), line_ctrl::MaxWaiting);
        QCOMPARE(added[0][3].toString().size(), line_ctrl::MaxTextChars);
        QCOMPARE(added[0][4].toString(), QString()); // an address too long is none
        QCOMPARE(full.size(), 1);                    // said once, not 19,000 times
        QTRY_COMPARE(full.size(), 2);                // room again after the first tick
        QCOMPARE(full[1][0].toInt(), 20000 - line_ctrl::MaxWaiting);
        QCOMPARE(ctrl.waiting(), line_ctrl::MaxWaiting - line_ctrl::Channels);
        for (int td = 0; td < line_ctrl::Channels; ++td)
            QVERIFY(ctrl.isBusy(td));
    }

    void zeroCountAndUnknownMode()
    {
        openPort();
        FrameLog log(port.get());
        line_ctrl ctrl(port.get());
        ctrl.bindings[0].insert(7, binding(1, 100, 5, 200));
        ctrl.get_in_gft(5, 0, 7, "a", "", "g", "", "s", "1"); // one closure only
        QTRY_VERIFY(ctrl.isBusy(0));
        // One closure lasts 100 ms. All five of the binding would take 5 x 100 + 4 x 200 = 1300 ms
        // and miss this limit.
        QTRY_VERIFY_WITH_TIMEOUT(!ctrl.isBusy(0), 1000);
        const auto e = log.edges(0);
        QCOMPARE(e.size(), 2);
        QVERIFY(e[1].first >= 99);
        // Kind 2 is neither long nor short. The event must still leave the queue, or it would
        // block those behind it; it starts no action and sends no current1.
        GiftSetting odd = binding(2, 100);
        ctrl.bindings[1].insert(8, odd);
        QSignalSpy current(&ctrl, &line_ctrl::current1);
        ctrl.get_in_gft(5, 1, 8, "b", "", "g", "", "s", "1");
        QTRY_COMPARE(ctrl.waiting(), 0);
        QVERIFY(!ctrl.isBusy(1));
        QVERIFY(current.isEmpty());
        QTest::qWait(100);
        QCOMPARE(log.frames.size(), 2); // the unknown mode moved no relay
    }

    // Binding rows as an older or hand-edited file may hold them, read within the editor's
    // ranges; a number beyond them is read as the nearest end, never as some other number.
    void oddBindingRows_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("read");
        const qint64 wraps = (qint64(1) << 32) + 500; // 500 in its low 32 bits
        QTest::newRow("closure in range") << "count" << QVariant(1500) << 1500;
        QTest::newRow("closure of 0") << "count" << QVariant(0) << int(sqlite::MinClosureMs);
        QTest::newRow("negative closure") << "count" << QVariant(-5) << int(sqlite::MinClosureMs);
        QTest::newRow("closure as text") << "count" << QVariant("abc") << int(sqlite::MinClosureMs);
        QTest::newRow("closure as digits") << "count" << QVariant("1500") << 1500;
        QTest::newRow("closure over 32 bits")
            << "count" << QVariant(wraps) << int(sqlite::MaxClosureMs);
        QTest::newRow("closure over 32 bits, as text")
            << "count" << QVariant(QString::number(wraps)) << int(sqlite::MaxClosureMs);
        QTest::newRow("closure as a huge real")
            << "count" << QVariant(1e300) << int(sqlite::MaxClosureMs);
        QTest::newRow("no closure") << "count" << QVariant() << int(sqlite::MinClosureMs);
        QTest::newRow("pause over 32 bits")
            << "jiange" << QVariant(wraps) << int(sqlite::MaxPauseMs);
        QTest::newRow("negative pause over 32 bits")
            << "jiange" << QVariant(-wraps) << int(sqlite::MinPauseMs);
        QTest::newRow("closures over 32 bits")
            << "cishu" << QVariant(wraps) << int(sqlite::MaxClosures);
        QTest::newRow("mode over 32 bits") << "kind" << QVariant((qint64(1) << 32) + 1) << -1;
        QTest::newRow("gift id over 32 bits") << "gifid" << QVariant((qint64(1) << 32) + 2) << -1;
    }
    void oddBindingRows()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(int, read);
        QVariantMap row{{"td_id", 0}, {"kind", 1},     {"count", 1000}, {"gifid", 2},
                        {"cishu", 1}, {"jiange", 500}, {"info", ""}};
        row[column] = stored;
        const GiftSetting s = sqlite::settingFrom(row);
        const QMap<QString, int> got{{"count", s->count},
                                     {"jiange", s->jiange},
                                     {"cishu", s->cishu},
                                     {"kind", s->kind},
                                     {"gifid", s->gifid}};
        QCOMPARE(got.value(column), read);
    }

    void actionPlans_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("gifts");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cishu");
        QTest::addColumn<int>("jiange");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("cut");
        // A plan is held to MaxActionMs in total, and cut tells whether it had to be shortened.
        // With no gifts, or a negative number, a long plan has no duration while a short one still
        // makes one closure.
        const qint64 most = ActionPlan::MaxActionMs;
        const int huge = std::numeric_limits<int>::max();
        QTest::newRow("long: 3 x 1000")
            << 0 << qint64(3) << 1000 << 1 << 0 << qint64(3000) << false;
        QTest::newRow("long: no gifts") << 0 << qint64(0) << 1000 << 1 << 0 << qint64(0) << false;
        QTest::newRow("long: -1 gifts") << 0 << qint64(-1) << 1000 << 1 << 0 << qint64(0) << false;
        QTest::newRow("long: 2^31-1 gifts") << 0 << qint64(huge) << 1000 << 1 << 0 << most << true;
        QTest::newRow("long: negative binding")
            << 0 << qint64(5) << -100 << 1 << 0 << qint64(0) << false;
        QTest::newRow("short: 3 x 2 of 200, 500 apart")
            << 1 << qint64(2) << 200 << 3 << 500 << qint64(3700) << false;
        QTest::newRow("short: no gifts, one closure")
            << 1 << qint64(0) << 200 << 3 << 500 << qint64(200) << false;
        QTest::newRow("short: -1 gifts, one closure")
            << 1 << qint64(-1) << 200 << 3 << 500 << qint64(200) << false;
        // n closures last n x 700 - 500 ms, so the most that fit are (most + 500) / 700, rounded
        // down. With a limit of 3600 that would be 5 closures and 3000 ms: a train ends with a
        // whole closure, not at the limit itself.
        QTest::newRow("short: 2^31-1 gifts x 3") << 1 << qint64(huge) << 200 << 3 << 500
                                                 << qint64((most + 500) / 700 * 700 - 500) << true;
        // Closures and pauses of 0 ms add nothing to the total, so the time limit alone would not
        // bound their number. The check on pulses at the end covers this.
        QTest::newRow("short: closures of no time")
            << 1 << qint64(huge) << 0 << huge << 0 << qint64(0) << true;
    }
    void actionPlans()
    {
        QFETCH(int, kind);
        QFETCH(qint64, gifts);
        QFETCH(int, count);
        QFETCH(int, cishu);
        QFETCH(int, jiange);
        QFETCH(qint64, total);
        QFETCH(bool, cut);
        const ActionPlan plan = kind == 0 ? ActionPlan::longClose(gifts, count)
                                          : ActionPlan::shortClose(gifts, count, cishu, jiange);
        QCOMPARE(plan.totalMs(), total);
        QCOMPARE(plan.cut, cut);
        if (kind == 1)
            QVERIFY(plan.pulses >= 1 && plan.pulses <= ActionPlan::MaxActionMs);
    }

    // Counts that once made timers refuse to start: the relay opens in time, and the queue
    // goes on.
    void oddCountsNeverFreezeTheQueue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("long close") << 0;
        QTest::newRow("short close") << 1;
    }
    void oddCountsNeverFreezeTheQueue()
    {
        QFETCH(int, kind);
        openPort();
        FrameLog log(port.get());
        line_ctrl ctrl(port.get());
        ctrl.bindings[0].insert(7, binding(kind, 100, 1, 100));
        QSignalSpy removed(&ctrl, &line_ctrl::remove_form_waitList);
        // A negative count still gives an action that ends: no duration for a long closure, one
        // closure of 100 ms for a short one. The events behind it then get their turn.
        ctrl.get_in_gft(5, -1, 7, "a", "", "g", "", "s", "1");
        ctrl.get_in_gft(5, 1, 7, "b", "", "g", "", "s", "2");
        ctrl.get_in_gft(5, std::numeric_limits<int>::max(), 7, "c", "", "g", "", "s", "3");
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 3, 5000);
        QVERIFY(ctrl.isBusy(0));
        // The huge action runs, cut to the longest one allowed, with its timer going.
        const qint64 left = ctrl.remainingMs(0);
        QVERIFY2(left > ActionPlan::MaxActionMs - 60000 && left <= ActionPlan::MaxActionMs,
                 qPrintable(QString::number(left)));
        // -1 means that no action runs on the channel, which sets it apart from one with 0 ms
        // left.
        QCOMPARE(ctrl.remainingMs(1), qint64(-1));
        const auto e = log.edges(0);
        // The long action of no duration moves the relay as well, so both kinds give the same five
        // edges.
        QCOMPARE(e.size(), 5); // closed and opened twice, closed again
        QVERIFY(e.last().second);
    }
};

// The timers of the controller and the pty traffic need an event loop but no display, which a
// QCoreApplication provides.
QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
