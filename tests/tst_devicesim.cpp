// The device simulator serving a fleet from one process: its address list, devices that keep
// their own state and serial, the delay on each, and addresses left out of the list.
#include "addresslist.h"
#include "support/simprocess.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace
{

// Four devices: a range of three and a single address. The gap between them is deliberate, as
// addressesLeftOutAreNotServed() probes it, and devicesKeepTheirOwnState() spells out the same
// four.
const char *fleetAddresses = "127.0.7.1-127.0.7.3,127.0.7.9";
const int fleetDelayMs = 150;

// A request to the device API as any client would send it.
QJsonObject api(const QString &address, const QString &endpoint,
                const QList<QPair<QString, QByteArray>> &parts = {})
{
    // The client lives for a single call, so each request opens its own connection and no state
    // passes from one to the next.
    httplib::Client c(address.toStdString(), 12080);
    httplib::MultipartFormDataItems items;
    // File name and content type stay empty, which makes each part a plain form field. The values
    // are sent as the bytes given, so Chinese text travels as UTF-8.
    for (const auto &p : parts)
        items.push_back({p.first.toStdString(), p.second.toStdString(), "", ""});
    const auto r = c.Post(("/" + endpoint).toStdString().c_str(), items);
    // A request that got no reply yields an empty object, just as a body that is not a JSON object
    // does. Callers then read res as false, so a check for true also proves that a reply came.
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
}

QJsonObject streamCounts(const QString &address)
{
    httplib::Client c(address.toStdString(), 12080);
    const auto r = c.Get("/sim/stream?counts");
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
}

// Tests the TCP connection alone and sends nothing. A refused connection ends the wait early;
// otherwise it gives up after two seconds.
bool answers(const QString &address, quint16 port)
{
    QTcpSocket s;
    s.connectToHost(address, port);
    return s.waitForConnected(2000);
}

// Takes the serial from the simulator's own state and not from the device API, so the two can be
// compared with each other.
QString serialOf(const SimControl &device)
{
    return device.state().value("config").toObject().value("sn").toString();
}

} // namespace

class TestDeviceSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addressList_data();
    void addressList();
    void refusedCommandLine_data();
    void refusedCommandLine();
    void devicesKeepTheirOwnState();
    void streamServicePerAddress();
    void everyDeviceAnswersLate();
    void addressesLeftOutAreNotServed();
    void loneDeviceKeepsItsSerial();

private:
    // One process serves all tests of the class, so logs and state carry over from one to the
    // next; a test that counts requests or plans resets its devices first.
    std::unique_ptr<SimFleetProcess> fleet;
};

void TestDeviceSim::initTestCase()
{
    fleet = std::make_unique<SimFleetProcess>(
        fleetAddresses, QStringList{"--delay-ms", QString::number(fleetDelayMs)});
    // The process output becomes the failure message, which is where the reason for a failed start
    // would be. When this check fails, Qt Test runs none of the other tests.
    QVERIFY2(fleet->started(), fleet->output().constData());
}

void TestDeviceSim::addressList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("error"); // part of the message; empty when the list is good

    QTest::newRow("one address") << "127.0.0.5" << 1 << "127.0.0.5"
                                 << "127.0.0.5"
                                 << "";
    QTest::newRow("range, both ends in") << "127.0.7.1-127.0.7.3" << 3 << "127.0.7.1"
                                         << "127.0.7.3"
                                         << "";
    QTest::newRow("range over an octet") << "127.0.1.254-127.0.2.1" << 4 << "127.0.1.254"
                                         << "127.0.2.1"
                                         << "";
    QTest::newRow("range of one") << "127.0.0.4-127.0.0.4" << 1 << "127.0.0.4"
                                  << "127.0.0.4"
                                  << "";
    QTest::newRow("list in the order written")
        << "127.0.0.9, 127.0.0.1-127.0.0.2" << 3 << "127.0.0.9"
        << "127.0.0.2"
        << "";
    QTest::newRow("five hundred") << "127.0.1.1-127.0.2.244" << 500 << "127.0.1.1"
                                  << "127.0.2.244"
                                  << "";
    // Each range holds 8 * 256 = 2048 addresses, 4096 together. The row ties maxSimulatedAddresses
    // to that number, so changing the limit means changing this row and the last one.
    QTest::newRow("as many as allowed")
        << "127.0.0.1-127.0.8.0,127.0.8.1-127.0.16.0" << maxSimulatedAddresses << "127.0.0.1"
        << "127.0.16.0"
        << "";

    QTest::newRow("not loopback") << "10.0.0.1" << 0 << ""
                                  << ""
                                  << "not a loopback";
    // The start is a loopback address and the end is not, so checking the start alone would let
    // this range through.
    QTest::newRow("range leaving loopback") << "127.255.255.250-128.0.0.1" << 0 << ""
                                            << ""
                                            << "not a loopback";
    QTest::newRow("loopback then another") << "127.0.0.1,192.168.1.20" << 0 << ""
                                           << ""
                                           << "not a loopback";
    QTest::newRow("backwards") << "127.0.0.3-127.0.0.1" << 0 << ""
                               << ""
                               << "backwards";
    QTest::newRow("twice") << "127.0.0.1,127.0.0.1" << 0 << ""
                           << ""
                           << "twice";
    // The message has to name the address that repeats, here one from inside the range and not one
    // of its ends.
    QTest::newRow("overlapping") << "127.0.0.1-127.0.0.3,127.0.0.2" << 0 << ""
                                 << ""
                                 << "127.0.0.2 is given twice";
    // An empty text counts as one empty item and is an error, not a list of no devices.
    QTest::newRow("empty") << "" << 0 << ""
                           << ""
                           << "empty item";
    QTest::newRow("empty item") << "127.0.0.1,,127.0.0.2" << 0 << ""
                                << ""
                                << "empty item";
    QTest::newRow("trailing comma") << "127.0.0.1," << 0 << ""
                                    << ""
                                    << "empty item";
    QTest::newRow("open range") << "127.0.0.1-" << 0 << ""
                                << ""
                                << "not an IPv4";
    QTest::newRow("three ends") << "127.0.0.1-127.0.0.2-127.0.0.3" << 0 << ""
                                << ""
                                << "not an address or a range";
    QTest::newRow("part too large") << "127.0.0.256" << 0 << ""
                                    << ""
                                    << "not an IPv4";
    QTest::newRow("short form") << "127.1" << 0 << ""
                                << ""
                                << "not an IPv4";
    QTest::newRow("name") << "localhost" << 0 << ""
                          << ""
                          << "not an IPv4";
    QTest::newRow("IPv6") << "::1" << 0 << ""
                          << ""
                          << "not an IPv4";
    QTest::newRow("whole loopback net") << "127.0.0.0-127.255.255.255" << 0 << ""
                                        << ""
                                        << "more than";
    // 2048 and 2049 addresses: each range alone is within the limit, and the sum of 4097 is not.
    // The limit therefore applies to the whole list.
    QTest::newRow("one more than allowed, over two ranges")
        << "127.0.0.1-127.0.8.0,127.0.8.1-127.0.16.1" << 0 << ""
        << ""
        << "more than";
}

void TestDeviceSim::addressList()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, error);
    // The placeholder serves both outcomes: a refused text must leave the caller's list as it was,
    // and a good one must replace the content, since an appended result would be one too long.
    QStringList addresses{"untouched"};
    QString why;
    const bool ok = parseAddressList(text, &addresses, &why);
    if (!error.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY2(why.contains(error), qPrintable(why));
        QCOMPARE(addresses, QStringList{"untouched"});
        return;
    }
    QVERIFY2(ok, qPrintable(why));
    QCOMPARE(addresses.size(), count);
    QCOMPARE(addresses.first(), first);
    QCOMPARE(addresses.last(), last);
    // With count and both ends checked, equal sizes of set and list rule out an address that
    // appears twice in the middle.
    QCOMPARE(QSet<QString>(addresses.begin(), addresses.end()).size(), count);
}

void TestDeviceSim::refusedCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("outside loopback") << QStringList{"--addresses", "127.0.7.30,10.0.0.1"}
                                      << "10.0.0.1 is not a loopback address";
    QTest::newRow("backwards range")
        << QStringList{"--addresses", "127.0.7.32-127.0.7.31"} << "runs backwards";
    QTest::newRow("both forms") << QStringList{"--address", "127.0.7.30", "--addresses",
                                               "127.0.7.31"}
                                << "do not go together";
}

// A list the simulator refuses starts no device at all: it says why and ends.
void TestDeviceSim::refusedCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess p;
    p.start(LV_DEVICESIM, arguments);
    // The process has to end by itself; one that went on serving would use up the ten seconds and
    // fail here.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    const QString said = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(said.contains(message), qPrintable(said));
    QVERIFY(!p.readAllStandardOutput().contains("ready"));
    QVERIFY(!answers("127.0.7.30", 12080));
}

void TestDeviceSim::devicesKeepTheirOwnState()
{
    const QStringList addresses{"127.0.7.1", "127.0.7.2", "127.0.7.3", "127.0.7.9"};
    // Clears what earlier tests left on the shared fleet, so the plan and request counts below
    // start from a known state.
    for (const QString &a : addresses)
        fleet->device(a).resetDevice();
    const SimControl second = fleet->device("127.0.7.2");
    const SimControl last = fleet->device("127.0.7.9");

    // A plan added on one device is on that device alone, and only its log shows the request.
    QCOMPARE(api("127.0.7.2", "user/add_plant", {{"platname", "早操"}}).value("res").toBool(),
             true);
    for (const QString &a : addresses) {
        const int plans = fleet->device(a).state().value("plans").toArray().size();
        // One plan is there after a reset, so the device that took the new one has two and the
        // others keep one.
        QCOMPARE(plans, a == "127.0.7.2" ? 2 : 1);
        QCOMPARE(fleet->device(a).requestsTo("/user/add_plant").size(), a == "127.0.7.2" ? 1 : 0);
    }

    // State set, a canned reply and a cleared log on one device leave the others as they were.
    last.setState({{"config", QJsonObject{{"vol", 7}}}});
    last.canned("/user/get_config", R"({"res":false,"info":"canned"})");
    second.clear();
    QCOMPARE(api("127.0.7.9", "user/get_config").value("info").toString(), QString("canned"));
    const QJsonObject config = api("127.0.7.1", "user/get_config");
    QCOMPARE(config.value("res").toBool(), true);
    QCOMPARE(config.value("vol").toInt(), 48);
    QCOMPARE(fleet->device("127.0.7.1").requestsTo("/user/get_config").size(), 1);
    QVERIFY(second.requests().isEmpty());

    // Each device has a serial of its own, and says it in its configuration reply too.
    QSet<QString> serials;
    for (const QString &a : addresses)
        serials.insert(serialOf(fleet->device(a)));
    QCOMPARE(serials.size(), addresses.size());
    // Pins the serial that belongs to this address, so it stays the same from run to run. It
    // differs from the one a lone device reports in loneDeviceKeepsItsSerial().
    QCOMPARE(serialOf(fleet->device("127.0.7.1")), QString("LV-SIM-000701"));
    QCOMPARE(api("127.0.7.3", "user/get_config").value("sn").toString(),
             serialOf(fleet->device("127.0.7.3")));
}

void TestDeviceSim::streamServicePerAddress()
{
    const QJsonObject settings{{"refuse", false}};
    for (const char *a : {"127.0.7.1", "127.0.7.3"}) {
        httplib::Client c(a, 12080);
        c.Post("/sim/stream", QJsonDocument(settings).toJson().toStdString(), "application/json");
    }
    QTcpSocket s;
    s.connectToHost("127.0.7.3", 23021);
    QVERIFY(s.waitForConnected(5000));
    s.write("VUZIV");
    QVERIFY(s.waitForBytesWritten(5000));
    // The simulator counts the bytes in its own time, hence the retry. Exactly the five bytes of
    // the greeting must show up, on the address that was connected to.
    QTRY_COMPARE(streamCounts("127.0.7.3").value("bytes").toInt(), 5);
    QCOMPARE(streamCounts("127.0.7.3").value("connections").toInt(), 1);
    QCOMPARE(streamCounts("127.0.7.1").value("connections").toInt(), 0);
}

// --delay-ms holds back every device's replies, not one device's: a reply never comes sooner.
void TestDeviceSim::everyDeviceAnswersLate()
{
    for (const QString &a : QStringList{"127.0.7.1", "127.0.7.9"}) {
        fleet->device(a).resetDevice();
        QElapsedTimer t;
        // The clock starts after the reset, so the reset's own time is not counted. Connecting can
        // add to the time measured but not shorten it, so a lower bound is all that is checked.
        t.start();
        QCOMPARE(api(a, "user/list_plant").value("res").toBool(), true);
        QVERIFY2(t.elapsed() >= fleetDelayMs, qPrintable(QString::number(t.elapsed())));
    }
}

void TestDeviceSim::addressesLeftOutAreNotServed()
{
    // Both ports are first shown to answer on served addresses; otherwise a fleet that had died
    // would pass the checks below.
    QVERIFY(answers("127.0.7.3", 12080));
    QVERIFY(answers("127.0.7.9", 23021));
    // These are the direct neighbours of the range and of the single address. On Linux the whole
    // 127 network is local, so a server bound to all interfaces would answer here as well.
    for (const QString &a : QStringList{"127.0.7.4", "127.0.7.8", "127.0.7.10", "127.0.7.0"}) {
        QVERIFY2(!answers(a, 12080), qPrintable(a));
        QVERIFY2(!answers(a, 23021), qPrintable(a));
    }
}

// Started with --address, the device keeps the serial it always had, whatever its address.
void TestDeviceSim::loneDeviceKeepsItsSerial()
{
    SimProcess sim("127.0.7.20");
    QVERIFY(sim.started());
    QCOMPARE(serialOf(sim), QString("LV-SIM-000001"));
}

QTEST_GUILESS_MAIN(TestDeviceSim)
#include "tst_devicesim.moc"
