// The relay frame, the relay port over a pty, and the channel controller's timing.
#include "liveroom/line_ctrl.h"
#include "liveroom/myserial.h"
#include "liveroom/relayframe.h"
#include "support/pty.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(RelayStates)

namespace
{

RelayStates closed(std::initializer_list<int> channels)
{
    RelayStates s{};
    for (int c : channels)
        s[size_t(c)] = true;
    return s;
}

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

// Times (ms since the first) at which channel td's bit changed in the frames.
QList<QPair<qint64, bool>> edges(const QList<QPair<qint64, QByteArray>> &frames, int td)
{
    QList<QPair<qint64, bool>> out;
    bool state = false;
    for (const auto &f : frames) {
        const bool now = (f.second[6 - td / 4] & (0x08 >> (td % 4))) != 0;
        if (now != state || out.isEmpty()) {
            out.append({f.first, now});
            state = now;
        }
    }
    if (!out.isEmpty()) {
        const qint64 start = out.first().first;
        for (auto &e : out)
            e.first -= start;
    }
    return out;
}

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT
    std::unique_ptr<Pty> pty;
    std::unique_ptr<myserial> port;

    void openPort()
    {
        pty = std::make_unique<Pty>();
        QVERIFY(!pty->path.isEmpty());
        const QString path = pty->path;
        myserial::setPortLookup(
            [path](const QString &name) { return name == "board" ? path : QString(); });
        port = std::make_unique<myserial>();
        QVERIFY(port->init_sar("board"));
    }

private slots:
    void cleanup()
    {
        port.reset();
        pty.reset();
        myserial::setPortLookup(nullptr);
    }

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
        QTRY_COMPARE(pty->frames.size(), 3);
        QCOMPARE(pty->frameBytes(),
                 (QList<QByteArray>{QByteArray::fromHex("80000000000008001234"),
                                    QByteArray::fromHex("80000000000108001234"),
                                    QByteArray::fromHex("80000000000108001234")}));
    }

    void statesSetWhileClosedGoOutWithTheNextFrame()
    {
        openPort();
        port->disconnect_sar();
        QVERIFY(!port->do_line(3, true));
        QVERIFY(!port->write_data());
        QVERIFY(port->init_sar("board"));
        QTest::qWait(100);
        QVERIFY(pty->frames.isEmpty()); // opening writes nothing
        QVERIFY(port->do_line(4, true));
        QTRY_COMPARE(pty->frameBytes(),
                     QList<QByteArray>{QByteArray::fromHex("80000000000801001234")});
        QVERIFY(!port->init_sar("no such port"));
        QVERIFY(!port->isOpen());
    }

    void relaysAreOpenedAtTheEnd()
    {
        openPort();
        QVERIFY(port->do_line(2, true));
        QTRY_COMPARE(pty->frames.size(), 1);
        port.reset();
        QTRY_COMPARE(pty->frames.size(), 2);
        QCOMPARE(pty->frames.last().second, QByteArray::fromHex("80000000000000001234"));
    }

    void boardUnpluggedWhileOpen()
    {
        openPort();
        pty->hangUp();
        port->do_line(1, true); // not noticed; no crash
        port->do_line(1, false);
        QVERIFY(port->isOpen());
    }

    void shortClosureTrain()
    {
        openPort();
        line_ctrl ctrl(port.get());
        ctrl.bindings[2].insert(7, binding(1, 200, 3, 500));
        QSignalSpy current(&ctrl, &line_ctrl::current1);
        QElapsedTimer t;
        ctrl.get_in_gft(5, 2, 7, "观众", "https://a/b.png", "玫瑰", "https://g", "sec", "1");
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(ctrl.isBusy(2), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!ctrl.isBusy(2), 6000);
        const qint64 took = t.elapsed();
        QTest::qWait(100);
        const auto e = edges(pty->frames, 2);
        QCOMPARE(e.size(), 12); // six closures, six openings
        for (int i = 0; i < 12; ++i)
            QCOMPARE(e[i].second, i % 2 == 0);
        // Timers may fire late on a loaded machine, never early.
        QVERIFY2(e.last().first >= 3650 && e.last().first < 4600,
                 qPrintable(QString::number(e.last().first)));
        QVERIFY(took >= 3600);
        QCOMPARE(current.size(), 1);
        QCOMPARE(current[0][0].toString(), QString("http://a/b.png"));
        QCOMPARE(current[0][2].toString(), QString("x2 R"));
        QCOMPARE(current[0][3].toString(), QString("https://x/g.png")); // the binding's picture
    }

    void longClosureAndStrictOrder()
    {
        openPort();
        line_ctrl ctrl(port.get());
        ctrl.bindings[0].insert(7, binding(0, 1000));
        GiftSetting other = binding(0, 300);
        other->gifid = 8;
        ctrl.bindings[1].insert(8, other);
        QSignalSpy removed(&ctrl, &line_ctrl::remove_form_waitList);
        ctrl.get_in_gft(5, 3, 7, "a", "", "玫瑰", "", "s1", "1");
        ctrl.get_in_gft(5, 1, 7, "b", "", "玫瑰", "", "s2", "2"); // waits for channel 0
        ctrl.get_in_gft(5, 1, 8, "c", "", "墨镜", "", "s3", "3"); // waits behind it
        QTRY_COMPARE(removed.size(), 1);
        QTest::qWait(1000);
        QCOMPARE(removed.size(), 1); // strict arrival order: channel 1 stays free meanwhile
        QVERIFY(!ctrl.isBusy(1));
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 3, 6000);
        QCOMPARE(removed[1][3].toString(), QString("b"));
        QCOMPARE(removed[2][3].toString(), QString("c"));
        const auto e = edges(pty->frames, 0);
        QVERIFY(e.size() >= 2);
        QVERIFY2(e[1].first >= 2950 && e[1].first < 3600, qPrintable(QString::number(e[1].first)));
    }

    void unboundHeadWaitsAndIsReportedOnce()
    {
        myserial closedPort;
        line_ctrl idle(&closedPort);
        QSignalSpy waiting(&idle, &line_ctrl::waitingFor);
        idle.get_in_gft(5, 1, 9, "a", "", "火箭", "", "s", "1");
        QTest::qWait(450);
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting[0][0].toString(), QString("火箭"));
        QCOMPARE(idle.waiting(), 1);
        // Once a channel holding the gift is enabled, the event goes.
        idle.bindings[5].insert(9, binding(0, 100));
        QTRY_COMPARE(idle.waiting(), 0);
        QVERIFY(idle.isBusy(5)); // the port is closed: timing runs all the same
        QTRY_VERIFY(!idle.isBusy(5));
    }

    void zeroCountAndUnknownMode()
    {
        myserial closedPort;
        line_ctrl ctrl(&closedPort);
        ctrl.bindings[0].insert(7, binding(1, 100, 5, 200));
        ctrl.get_in_gft(5, 0, 7, "a", "", "g", "", "s", "1"); // one closure only
        QTRY_VERIFY(ctrl.isBusy(0));
        QTRY_VERIFY_WITH_TIMEOUT(!ctrl.isBusy(0), 1000);
        GiftSetting odd = binding(2, 100);
        ctrl.bindings[1].insert(8, odd);
        QSignalSpy current(&ctrl, &line_ctrl::current1);
        ctrl.get_in_gft(5, 1, 8, "b", "", "g", "", "s", "1");
        QTRY_COMPARE(ctrl.waiting(), 0);
        QVERIFY(!ctrl.isBusy(1));
        QVERIFY(current.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
