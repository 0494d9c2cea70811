// The live-room page through the window: a real SQLite file, a pty as the relay board and the
// gift relay simulator feeding gifts.
#include "app/quitsignals.h"
#include "liveroom/giftpage.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/myserial.h"
#include "overlays/overlaypage.h"
#include "overlays/overlays.h"
#include "support/framelog.h"
#include "support/pty.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextBrowser>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace
{

// The gift relay simulator, driven by commands on its standard input.
class RelaySim
{
public:
    // Starts the simulator and waits up to 10 s for its first output, which must begin with the
    // ready line. A constructor cannot fail a test, so the result is left in ready and each test
    // checks it before connecting.
    explicit RelaySim(const QString &address)
    {
        process.start(LV_GIFTRELAY, {"--address", address});
        ready =
            process.waitForReadyRead(10000) && process.readLine().startsWith("gift relay ready");
    }
    // Kills the process and waits for its end, because a QProcess destroyed while still running
    // prints a warning and blocks.
    ~RelaySim()
    {
        process.kill();
        process.waitForFinished(2000);
    }
    // Sends one command line and waits up to 5 s for the simulator's ok. The wait runs the event
    // loop, so the page can take in the message meanwhile. A missing ok only warns; the test then
    // fails at its own check.
    void send(const QByteArray &command)
    {
        process.write(command + '\n');
        process.waitForBytesWritten(1000);
        if (!QTest::qWaitFor([this] { return process.readAll().contains("ok"); }, 5000))
            qWarning() << "relay did not confirm" << command.left(40);
    }
    // Waits for the simulator to report a client. Both this and send() consume the output they
    // read, so call it once per connection and before the first send(), which would swallow the
    // line.
    bool connected()
    {
        return QTest::qWaitFor([this] { return process.readAll().contains("connected"); }, 5000);
    }
    bool ready = false;

private:
    QProcess process;
};

} // namespace

// The fixture is shared by all tests. init() opens a new window for each one and cleanup()
// destroys it, so a test may close or replace the window itself.
class TestLiveRoom : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.51"};
    GiftPage *giftPage() const { return f.page<GiftPage>(); }

    QStringList bindingTexts() const
    {
        auto *view = f.child<QListView>("listView");
        QStringList out;
        for (int i = 0; i < view->model()->rowCount(); ++i)
            out << view->model()->index(i, 0).data().toString();
        return out;
    }
    // Fills in the form and presses its button, as a user would. The channel is a zero-based
    // index: 0 appears as 通道[1] in the list. Kind 0 is the long close, 1 the short close with a
    // count. The seconds come from whatever spinBox holds at that moment. setCurrentIndex does not
    // emit activated, so tests call on_comboBox_line_activated themselves to show another channel.
    void bind(const QString &giftName, int channel, int kind, const QString &remark = QString())
    {
        auto *gifts = f.child<QComboBox>("comboBox_gift");
        gifts->setCurrentIndex(gifts->findText(giftName));
        f.child<QComboBox>("comboBox_line")->setCurrentIndex(channel);
        f.child<QComboBox>("comboBox_kind")->setCurrentIndex(kind);
        f.child<QLineEdit>("lineEdit_info")->setText(remark);
        f.click("pushButton_2");
    }
    QString log() const { return f.child<QTextBrowser>("textBrowser")->toPlainText(); }
    // The board on a pty, connected through the page's button.
    void connectBoard(Pty &board)
    {
        const QString path = board.path;
        // The lookup keeps its own copy of the path, so it does not depend on the Pty object.
        // cleanup() takes the lookup back.
        myserial::setPortLookup([path](const QString &) { return path; });
        f.child<QComboBox>("comboBox_serinfo")->addItem("board");
        f.child<QComboBox>("comboBox_serinfo")->setCurrentText("board");
        f.click("pushButton_8");
        // These checks return from this helper only, not from the calling test, which goes on
        // after a failure here.
        QCOMPARE(f.child<QAbstractButton>("pushButton_8")->text(), QString("断开连接"));
        QTRY_COMPARE(board.frames.size(), 1); // the stored states, all open
        // Forgets the frame sent on connecting, so that tests count frames from zero.
        board.frames.clear();
    }

private slots:
    void initTestCase() { QVERIFY(f.sim->started()); }
    void init()
    {
        f.reset();
        QVERIFY(f.openWithDevice());
        f.child<QStackedWidget>("stackedWidget")->setCurrentIndex(0);
    }
    void cleanup()
    {
        // The window goes first, so the page is no longer there when the port lookup changes.
        f.window.reset();
        myserial::setPortLookup(nullptr);
    }

    void aNewDatabaseHasTheSampleCatalogue()
    {
        QVERIFY(QFile::exists(".db.db"));
        auto *gifts = f.child<QComboBox>("comboBox_gift");
        QCOMPARE(gifts->count(), 8);
        QCOMPARE(gifts->itemText(1), QString("玫瑰"));
        QVERIFY(!gifts->itemIcon(1).isNull());
        // A catalogued name that begins the asked name is a match: 玫瑰 is found for 玫瑰花束. A name
        // with no match gives -1.
        QCOMPARE(giftPage()->get_gfitid("玫瑰花束"), 2); // by prefix
        QCOMPARE(giftPage()->get_gfitid("不存在"), -1);
        QVERIFY(f.child("spinBox_cishu")->isHidden()); // long-close mode at start
    }

    // Binding a gift again replaces its earlier binding, even on another channel. 玫瑰 moves from
    // channel index 0 to 2, and one row is left in the table.
    void aGiftHasOneBinding()
    {
        bind("玫瑰", 0, 0, "第一次");
        QCOMPARE(bindingTexts(),
                 QStringList{"通道[1]-[玫瑰]-[砖石价值1]-秒数:[200][备注：第一次]长闭合秒数模式"});
        f.child<QSpinBox>("spinBox_cishu")->setValue(3);
        // The remark loses its outer spaces, and its quotes and SQL text must be stored as plain
        // characters.
        bind("玫瑰", 2, 1, " it's; DROP TABLE giftconfig; -- \"x\" ");
        QCOMPARE(bindingTexts(),
                 QStringList{"通道[3]-[玫瑰]-[砖石价值1]-秒数:[200][间隔：200][次数：3]"
                             "[备注：it's; DROP TABLE giftconfig; -- \"x\"]短闭合次数模式"});
        giftPage()->on_comboBox_line_activated(0);
        QVERIFY(bindingTexts().isEmpty());
        QSqlQuery q(QSqlDatabase::database());
        QVERIFY(q.exec("SELECT td_id, info FROM giftconfig"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        QCOMPARE(q.value(1).toString(), QString("it's; DROP TABLE giftconfig; -- \"x\""));
        // No second row: the first binding has left the table, not just the list.
        QVERIFY(!q.next());
        // Deleting: "删除" without a row asks for one; a double-click deletes at once.
        giftPage()->on_comboBox_line_activated(2);
        f.click("pushButton_10");
        QCOMPARE(f.prompts.texts(), QStringList{"未选礼物设置"});
        auto *view = f.child<QListView>("listView");
        giftPage()->on_listView_doubleClicked(view->model()->index(0, 0));
        QVERIFY(bindingTexts().isEmpty());
    }

    void oddRowsOfAnExistingDatabase()
    {
        // The window is closed before the file is changed behind its back, and opened again below
        // to read the changed rows.
        f.window.reset();
        {
            // The connection and its query live in this block because removeDatabase warns when a
            // connection is still in use. Both must be destroyed before it is called.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "setup");
            db.setDatabaseName(".db.db");
            QVERIFY(db.open());
            QSqlQuery q(db);
            q.exec("DELETE FROM gift");
            q.exec("INSERT INTO gift VALUES (1, '玫瑰', 1, 0, ':/image/gift_2.png')");
            q.exec("INSERT INTO gift VALUES (1, '玫瑰花', 5, 0, ':/image/gift_4.png')");
            q.exec("INSERT INTO giftconfig VALUES (4, 2, 200, '玫瑰', 1, 1, '', 1, '', 200, '0')");
        }
        QSqlDatabase::removeDatabase("setup");
        QVERIFY(f.open());
        QCOMPARE(f.child<QComboBox>("comboBox_gift")->count(), 2);
        QCOMPARE(giftPage()->catalogue().size(), 2);
        // Both rows have id 1. The catalogue keeps the two of them, while the map by id has room
        // for one and keeps the later.
        QCOMPARE(giftPage()->gifts().size(), 1);
        QCOMPARE(giftPage()->gifts().value(1)->name, QString("玫瑰花")); // the later row
        QCOMPARE(giftPage()->get_gfitid("玫瑰花"), 1);                   // the earlier prefix
        giftPage()->on_comboBox_line_activated(4);
        // The row written above is listed under channel index 4 with the bare word instead of a
        // full description, and does no harm to the page.
        QCOMPARE(bindingTexts(), QStringList{"通道"});
    }

    void giftsDriveTheRelaysEndToEnd()
    {
        Pty board;
        connectBoard(board);
        // Created after connectBoard(), so the frame sent on connecting is not among the logged
        // edges.
        FrameLog written(giftPage()->relayPort());

        f.child<QSpinBox>("spinBox")->setValue(400);
        bind("玫瑰", 1, 0, "转一圈");
        f.click("checkBox_2");
        // bind() took index 1 for this channel, while is_inaction() and the check box count from 1
        // and call it 2.
        QVERIFY(giftPage()->is_inaction(2));

        RelaySim relay("127.0.0.52");
        QVERIFY(relay.ready);
        // The spaces around the address are deliberate: the page has to connect all the same.
        f.child<QLineEdit>("lineEdit")->setText(" ws://127.0.0.52:8888 ");
        f.click("pushButton");
        QVERIFY(relay.connected());
        QSignalSpy added(giftPage()->controller(), &line_ctrl::add_in_waitList);
        QSignalSpy current(giftPage()->controller(), &line_ctrl::current1);

        relay.send("escaped 玫瑰 2 小 明");
        QTRY_COMPARE(current.size(), 1);
        QCOMPARE(added[0][3].toString(), QString("小明")); // spaces are cleaned away
        QCOMPARE(added[0][4].toString().left(7), QString("http://"));
        QCOMPARE(current[0][2].toString(), QString("x2 转一圈"));
        QTRY_COMPARE(board.frames.size(), 2); // closed, then open after 800 ms
        // The frames differ in their seventh byte: 04 while channel index 1 is closed, 00 when all
        // are open. Other tests here see 08 for index 0 and 02 for index 2.
        QCOMPARE(board.frames[0].second, QByteArray::fromHex("80000000000004001234"));
        QCOMPARE(board.frames[1].second, QByteArray::fromHex("80000000000000001234"));
        // Timed as written, never before its time (1 ms for the clock's rounding).
        const auto e = written.edges(1);
        QCOMPARE(e.size(), 2);
        // Two gifts at 400 ms each hold the relay for 2 x 400 = 800 ms, so the opening edge may
        // come at 799 ms at the earliest.
        QVERIFY2(e[1].first >= 799, qPrintable(QString::number(e[1].first)));

        relay.send("gift 玫瑰 1 大 刚"); // Data as a plain object
        QTRY_COMPARE(current.size(), 2);
        relay.send("raw {\"Type\":5,\"Data\":{\"GiftName\":\"玫瑰\",\"GiftCount\":\"3\"}}");
        QTRY_COMPARE(added.size(), 3);
        QCOMPARE(added[2][1].toInt(), 0); // a count sent as text reads 0

        relay.send("gift 火箭 1 someone"); // catalogued, but no channel enabled for it
        relay.send("gift 飞机 1 someone"); // not in the catalogue
        // Messages are handled in order, so once the second gift is in the log the first has been
        // dealt with too, and the count of 3 covers both.
        QTRY_VERIFY(log().contains("不在统计列表"));
        QVERIFY(log().contains("飞机"));
        QCOMPARE(added.size(), 3);

        // Unticking the channel: its gifts are no longer taken.
        f.click("checkBox_2");
        relay.send("gift 玫瑰 1 c");
        // Nothing is expected to happen, so there is no condition to wait for and a fixed pause
        // has to do.
        QTest::qWait(300);
        QCOMPARE(added.size(), 3);

        // Relay test button, then the feed closing under the program.
        f.child<QComboBox>("comboBox_line")->setCurrentIndex(4);
        f.click("pushButton_11");
        QVERIFY(log().contains("发送成功：通道5开测试"));
        relay.send("drop");
        QTest::qWait(200);
        f.click("pushButton_8");
        // The second press is the closing half of the test, now with the board disconnected. It
        // must be logged as a failure for channel 5.
        f.click("pushButton_11");
        QVERIFY(log().contains("发送失败 设备未连接：通道5关测试"));
    }

    // Every way out leaves the board all open, while a gift action holds channel 1 closed.
    void noRelayStaysClosedOnTheWayOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("SIGTERM") << "SIGTERM";
        QTest::newRow("SIGINT") << "SIGINT";
        QTest::newRow("SIGHUP") << "SIGHUP";
        QTest::newRow("main window closed with an overlay shown") << "close";
        QTest::newRow("connect button released") << "release";
    }
    void noRelayStaysClosedOnTheWayOut()
    {
        QFETCH(QString, way);
        // Wired as the program's entry wires it, short of leaving the event loop.
        QuitSignals quitSignals;
        connect(&quitSignals, &QuitSignals::quitRequested, f.window.get(), &QWidget::close);
        Pty board;
        connectBoard(board);
        // One gift holds the relay for 10 s, longer than the 5 s a QTRY check waits. The opening
        // frame seen below therefore comes from the way out and not from the action's own end.
        f.child<QSpinBox>("spinBox")->setValue(10000);
        bind("玫瑰", 0, 0);
        f.click("checkBox_1");
        const int rose = giftPage()->get_gfitid("玫瑰");
        // Handed straight to the controller, so this test needs no gift relay.
        giftPage()->controller()->get_in_gft(5, 1, rose, "甲", "", "玫瑰", "", "s", "1");
        QTRY_COMPARE(board.frameBytes().value(0), QByteArray::fromHex("80000000000008001234"));
        // An overlay is a window of its own; left open, it would keep the program running after
        // the main window has closed.
        f.page<OverlayPage>()->playerWindow()->show();
        if (way == "close") {
            f.window->close();
        } else if (way == "release") {
            f.click("pushButton_8");
            QCOMPARE(f.child<QAbstractButton>("pushButton_8")->text(), QString("连接"));
        } else {
            const int number = way == "SIGTERM" ? SIGTERM : way == "SIGINT" ? SIGINT : SIGHUP;
            // The signal goes to the test process itself. QuitSignals has to turn it into
            // quitRequested; the default action would end the test run.
            QCOMPARE(::kill(::getpid(), number), 0);
        }
        QTRY_COMPARE(board.frameBytes().size(), 2);
        QCOMPARE(board.frameBytes().last(), QByteArray::fromHex("80000000000000001234"));
        if (way == "release") {
            // Opened again while the action still runs: the board hears of it at once.
            f.click("pushButton_8");
            QTRY_COMPARE(board.frameBytes().size(), 3);
            QCOMPARE(board.frameBytes().last(), QByteArray::fromHex("80000000000008001234"));
            return;
        }
        // The program's windows are all gone, overlays included, so the program ends; and
        // nothing drives the relays any more.
        QVERIFY(!f.window->isVisible());
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || w->parentWidget(), qPrintable(w->windowTitle()));
        // A gift arriving after the close must not reach the board, so the frame count stays at 2.
        giftPage()->controller()->get_in_gft(5, 1, rose, "乙", "", "玫瑰", "", "s", "2");
        QTest::qWait(300);
        QCOMPARE(board.frameBytes().size(), 2);
    }

    // The second press opens the channel the first one closed, whatever the combo box shows by
    // then. Channel 3 is closed, index 5 is chosen, and the next press still opens channel 3.
    // Otherwise a relay could be left closed after a test.
    void testButtonOpensTheChannelItClosed()
    {
        Pty board;
        connectBoard(board);
        auto *channel = f.child<QComboBox>("comboBox_line");
        channel->setCurrentIndex(2);
        f.click("pushButton_11");
        QTRY_COMPARE(board.frameBytes().value(0), QByteArray::fromHex("80000000000002001234"));
        channel->setCurrentIndex(5);
        f.click("pushButton_11");
        QTRY_COMPARE(board.frameBytes().size(), 2);
        QCOMPARE(board.frameBytes().last(), QByteArray::fromHex("80000000000000001234"));
        QVERIFY(log().contains("发送成功：通道3开测试"));
        QVERIFY(log().contains("发送成功：通道3关测试"));
    }

    // Covers empty, cut-off and non-object JSON, missing or unexpected Data, another Type, stray
    // bytes and a gift name of 1 MiB. The good gift sent last must be the one that is queued,
    // which also shows that the connection outlived the bad messages.
    void badMessagesAreDropped()
    {
        RelaySim relay("127.0.0.53");
        QVERIFY(relay.ready);
        f.child<QLineEdit>("lineEdit")->setText("ws://127.0.0.53:8888");
        f.click("pushButton");
        QVERIFY(relay.connected());
        bind("玫瑰", 0, 0);
        f.click("checkBox_1");
        QSignalSpy added(giftPage()->controller(), &line_ctrl::add_in_waitList);
        for (const QByteArray &raw :
             {QByteArray("raw "), QByteArray("raw {"), QByteArray("raw [1,2]"),
              QByteArray("raw {\"Type\":5}"), QByteArray("raw {\"Type\":4,\"Data\":{}}"),
              QByteArray("raw \x01\x02\xff"), QByteArray("raw {\"Type\":5,\"Data\":\"[]\"}"),
              "raw {\"Type\":5,\"Data\":{\"GiftName\":\"" + QByteArray(1 << 20, 'a') + "\"}}"})
            relay.send(raw);
        relay.send("gift 玫瑰 1 ok");
        QTRY_COMPARE(added.size(), 1);
        QVERIFY(log().contains("不在统计列表"));
    }
};

QTEST_MAIN(TestLiveRoom)
#include "tst_liveroom.moc"
