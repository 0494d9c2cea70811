// The live-room page through the window: a real SQLite file, a pty as the relay board and the
// gift relay simulator feeding gifts.
#include "app/quitsignals.h"
#include "liveroom/giftpage.h"
#include "liveroom/line_ctrl.h"
#include "liveroom/myserial.h"
#include "liveroom/wssock.h"
#include "overlays/overlaypage.h"
#include "overlays/overlays.h"
#include "overlays/scenepictures.h"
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

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

// The gift relay simulator, driven by commands on its standard input.
class RelaySim
{
public:
    explicit RelaySim(const QString &address)
    {
        process.start(LV_GIFTRELAY, {"--address", address});
        ready =
            process.waitForReadyRead(10000) && process.readLine().startsWith("gift relay ready");
    }
    ~RelaySim()
    {
        process.kill();
        process.waitForFinished(2000);
    }
    void send(const QByteArray &command)
    {
        process.write(command + '\n');
        process.waitForBytesWritten(5000);
        if (!waitForLine("ok"))
            qWarning() << "relay did not confirm" << command.left(40);
    }
    bool connected() { return waitForLine("connected"); }
    bool disconnected() { return waitForLine("disconnected"); }
    // Waits for a line of the relay's output that starts with `word`; the lines before it are
    // passed over.
    bool waitForLine(const QByteArray &word)
    {
        return QTest::qWaitFor(
            [this, &word] {
                output += process.readAll();
                for (int end; (end = output.indexOf('\n')) >= 0;) {
                    const QByteArray line = output.left(end);
                    output.remove(0, end + 1);
                    if (line.startsWith(word))
                        return true;
                }
                return false;
            },
            10000);
    }
    bool ready = false;

private:
    QProcess process;
    QByteArray output;
};

// Ends the test program when the window's thread stops answering: a thread blocked for good
// never reaches a failing check.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> lock(m);
              if (!woken.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                  std::fprintf(stderr, "FAIL: the window's thread did not answer for %d s\n",
                               seconds);
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }

private:
    std::mutex m;
    std::condition_variable woken;
    bool done = false;
    std::thread thread;
};

const QByteArray allOpen = QByteArray::fromHex("80000000000000001234");
const QByteArray firstClosed = QByteArray::fromHex("80000000000008001234");

QJsonObject giftMessage(const QString &gift, const QString &avatar, const QString &picture)
{
    return {{"Type", 5},
            {"Data", QJsonObject{{"User", QJsonObject{{"HeadImgUrl", avatar},
                                                      {"Nickname", "甲"},
                                                      {"SecUid", "sec-a"},
                                                      {"ShortId", "1"}}},
                                 {"GiftCount", 1},
                                 {"GiftName", gift},
                                 {"ImgUrl", picture}}}};
}

} // namespace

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
        myserial::setPortLookup([path](const QString &) { return path; });
        f.child<QComboBox>("comboBox_serinfo")->addItem("board");
        f.child<QComboBox>("comboBox_serinfo")->setCurrentText("board");
        f.click("pushButton_8");
        QCOMPARE(f.child<QAbstractButton>("pushButton_8")->text(), QString("断开连接"));
        QTRY_COMPARE(board.frames.size(), 1); // the stored states, all open
        board.frames.clear();
    }
    // The board on a pty, with 玫瑰 bound to "通道1" for `ms` and the channel ticked.
    void roseOnFirstChannel(Pty &board, int ms)
    {
        connectBoard(board);
        f.child<QSpinBox>("spinBox")->setValue(ms);
        bind("玫瑰", 0, 0);
        f.click("checkBox_1");
    }
    bool allBusy() const
    {
        for (int td = 0; td < line_ctrl::Channels; ++td)
            if (!giftPage()->controller()->isBusy(td))
                return false;
        return true;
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
        roseOnFirstChannel(board, 10000);
        const int rose = giftPage()->get_gfitid("玫瑰");
        giftPage()->controller()->get_in_gft(5, 1, rose, "甲", "", "玫瑰", "", "s", "1");
        QTRY_COMPARE(board.frameBytes().value(0), QByteArray::fromHex("80000000000008001234"));
        f.page<OverlayPage>()->playerWindow()->show();
        if (way == "close") {
            f.window->close();
        } else if (way == "release") {
            f.click("pushButton_8");
            QCOMPARE(f.child<QAbstractButton>("pushButton_8")->text(), QString("连接"));
        } else {
            const int number = way == "SIGTERM" ? SIGTERM : way == "SIGINT" ? SIGINT : SIGHUP;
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
              "raw {\"Type\":5,\"Data\":{\"GiftName\":\"" +
                  QByteArray(int(wssock::MaxMessageBytes) - 64, 'a') + "\"}}"})
            relay.send(raw);
        relay.send("gift 玫瑰 1 ok");
        QTRY_COMPARE(added.size(), 1);
        QTRY_VERIFY(log().contains("不在统计列表")); // said a few times a second
        // A message over the limit ends the connection before it is held whole.
        relay.send("raw {\"Type\":5,\"Data\":{\"GiftName\":\"" +
                   QByteArray(int(wssock::MaxMessageBytes), 'a') + "\"}}");
        QVERIFY(relay.disconnected());
        QCOMPARE(added.size(), 1);
    }

    // A picture address from the feed never blocks the window's thread, whichever overlay
    // shows it: the window goes on answering, and SIGTERM still opens the relay.
    void aPictureAddressNeverFreezesTheWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("member");
        QTest::newRow("avatar, queue window shown") << "queue"
                                                    << "HeadImgUrl";
        QTest::newRow("gift picture, queue window shown") << "queue"
                                                          << "ImgUrl";
        QTest::newRow("avatar, player window shown") << "player"
                                                     << "HeadImgUrl";
    }
    void aPictureAddressNeverFreezesTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, member);
        QuitSignals quitSignals;
        connect(&quitSignals, &QuitSignals::quitRequested, f.window.get(), &QWidget::close);
        Pty board;
        roseOnFirstChannel(board, 10000);
        OverlayPage *overlays = f.page<OverlayPage>();
        OverlayWindow *shown = window == "queue"
                                   ? static_cast<OverlayWindow *>(overlays->queueWindow())
                                   : overlays->playerWindow();
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));

        Watchdog watchdog(30);
        const QString device = "file:///dev/ptmx";
        const QString avatar = member == "HeadImgUrl" ? device : "";
        const QString picture = member == "ImgUrl" ? device : "";
        giftPage()->getinobj(giftMessage("玫瑰", avatar, picture)); // runs at once
        giftPage()->getinobj(giftMessage("玫瑰", avatar, picture)); // waits, listed
        QTRY_COMPARE(board.frameBytes().value(0), firstClosed);
        QTest::qWait(500); // the scenes are drawn meanwhile
        if (window == "queue") {
            Form_paidui *queue = overlays->queueWindow();
            QCOMPARE(queue->call("count", {}).toInt(), 1);
            QCOMPARE(
                queue->call(member == "HeadImgUrl" ? "pictureAt" : "giftPictureAt", {0}).toString(),
                ScenePictures::placeholder());
        } else {
            QCOMPARE(overlays->playerWindow()->call("pictureOf", {1}).toString(),
                     ScenePictures::placeholder());
        }
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_COMPARE(board.frameBytes().size(), 2);
        QCOMPARE(board.frameBytes().last(), allOpen);
    }

    // A binding row of an older or hand-edited file with a pause of 0 ms and a huge gift count:
    // the row is read within the page's ranges, and releasing the port still leaves the board
    // all open.
    void aZeroPauseBindingCannotFloodTheBoard()
    {
        QSqlQuery q(QSqlDatabase::database());
        QVERIFY(q.exec("INSERT INTO giftconfig VALUES (0, 1, 0, '玫瑰', 1, 2, '', 9999, '', 0, "
                       "'0')"));
        f.click("checkBox_1");
        Pty board;
        connectBoard(board);
        board.readSlowly(115); // 115200 baud
        FrameLog written(giftPage()->relayPort());
        giftPage()->controller()->get_in_gft(5, 1000000, 2, "甲", "", "玫瑰", "", "s", "1");
        QTRY_VERIFY(giftPage()->controller()->isBusy(0));
        QTest::qWait(1000);
        // Closures and pauses of 200 ms at the least: a few frames a second, not thousands.
        QVERIFY2(written.frames.size() <= 20, qPrintable(QString::number(written.frames.size())));
        f.click("pushButton_8");
        QCOMPARE(f.child<QAbstractButton>("pushButton_8")->text(), QString("连接"));
        // An open frame of the train reads as all open too: wait for the board to have them all.
        QCOMPARE(written.frames.last().second, allOpen);
        QTRY_COMPARE(board.frames.size(), written.frames.size());
        QCOMPARE(board.frameBytes().last(), allOpen);
    }

    // A channel unticked while its gift waits: that gift is dropped and said, and a gift for
    // another channel still runs.
    void untickingAChannelHoldsBackNoOther()
    {
        Pty board;
        connectBoard(board);
        f.child<QSpinBox>("spinBox")->setValue(10000);
        bind("玫瑰", 0, 0);
        f.child<QSpinBox>("spinBox")->setValue(400);
        bind("墨镜", 1, 0);
        f.click("checkBox_1");
        f.click("checkBox_2");
        line_ctrl *c = giftPage()->controller();
        QSignalSpy removed(c, &line_ctrl::remove_form_waitList);
        giftPage()->getinobj(giftMessage("玫瑰", "", ""));
        QTRY_VERIFY(c->isBusy(0));
        giftPage()->getinobj(giftMessage("玫瑰", "", "")); // waits for channel 1
        QTest::qWait(250);
        QCOMPARE(c->waiting(), 1);
        f.click("checkBox_1");
        giftPage()->getinobj(giftMessage("墨镜", "", ""));
        QTRY_COMPARE(board.frameBytes().value(1), QByteArray::fromHex("8000000000000c001234"));
        QCOMPARE(c->waiting(), 0);
        QCOMPARE(removed.size(), 3);
        QTRY_VERIFY(log().contains("玫瑰 已移出排队"));
    }

    // 20,000 gifts at once: the queue keeps at most its limit, the queue window stays in step,
    // and the gifts run at the channels' pace, every free channel taking one each tick.
    void aStormOfGiftsIsBounded()
    {
        const QStringList gifts{"小心心", "玫瑰", "棒棒糖", "鲜花", "墨镜", "啤酒", "跑车", "火箭"};
        for (int td = 0; td < line_ctrl::Channels; ++td) {
            bind(gifts[td], td, 0);
            f.click(QString("checkBox_%1").arg(td + 1).toLatin1());
        }
        Pty board;
        connectBoard(board);
        Form_paidui *queue = f.page<OverlayPage>()->queueWindow();
        queue->show();
        QVERIFY(QTest::qWaitForWindowExposed(queue));
        line_ctrl *c = giftPage()->controller();
        int most = 0;
        connect(c, &line_ctrl::add_in_waitList, queue,
                [&most, c] { most = qMax(most, c->waiting()); });
        QSignalSpy added(c, &line_ctrl::add_in_waitList);
        QSignalSpy current(c, &line_ctrl::current1);

        RelaySim relay("127.0.0.54");
        QVERIFY(relay.ready);
        f.child<QLineEdit>("lineEdit")->setText("ws://127.0.0.54:8888");
        f.click("pushButton");
        QVERIFY(relay.connected());
        relay.send("burst 20000 " + gifts.join(',').toUtf8());
        relay.send("gift 飞机 1 end"); // not in the catalogue: said once every gift is read
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("飞机"), 60000);
        QVERIFY2(most <= line_ctrl::MaxWaiting, qPrintable(QString::number(most)));
        QVERIFY(added.size() < 20000);
        QVERIFY(log().contains("排队已满"));
        QCOMPARE(queue->call("count", {}).toInt(), c->waiting());
        // Every channel runs at once, and round after round.
        QTRY_VERIFY(allBusy());
        const int started = current.size();
        QTRY_VERIFY_WITH_TIMEOUT(current.size() >= started + 3 * line_ctrl::Channels, 10000);
        QVERIFY(c->waiting() <= line_ctrl::MaxWaiting);
    }

    // A storm of gifts not in the catalogue while a relay is closed: the work log says so a
    // few times a second, the latest of them, and the relay opens in time.
    void aStormOfUnknownGiftsNeverHoldsARelay()
    {
        Pty board;
        roseOnFirstChannel(board, 300);
        RelaySim relay("127.0.0.55");
        QVERIFY(relay.ready);
        f.child<QLineEdit>("lineEdit")->setText("ws://127.0.0.55:8888");
        f.click("pushButton");
        QVERIFY(relay.connected());
        FrameLog written(giftPage()->relayPort());
        relay.send("gift 玫瑰 1 first");
        relay.send("burst 30000 飞机");
        relay.send("gift 飞船 1 last"); // not in the catalogue either: the last one said
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("飞船"), 60000);
        QTRY_VERIFY(!giftPage()->controller()->isBusy(0));
        const auto e = written.edges(0);
        QCOMPARE(e.size(), 2);
        // Closed for 300 ms as bound, not for as long as writing thousands of lines takes.
        QVERIFY2(e[1].first < 1000, qPrintable(QString::number(e[1].first)));
        QVERIFY(log().contains("不在统计列表"));
        QVERIFY(log().contains("另有"));
    }

    // The gift file held locked by another program (a database browser in the middle of a
    // write) while a relay is closed: ticking a channel never holds the window's thread, and
    // with it the relay's timing, for long; the page says the bindings could not be read.
    void aLockedGiftFileNeverHoldsARelay()
    {
        Pty board;
        roseOnFirstChannel(board, 300);
        FrameLog written(giftPage()->relayPort());
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locker");
            other.setDatabaseName(".db.db");
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            giftPage()->getinobj(giftMessage("玫瑰", "", ""));
            QTRY_VERIFY(giftPage()->controller()->isBusy(0));
            f.click("checkBox_2");
            QTRY_VERIFY_WITH_TIMEOUT(!giftPage()->controller()->isBusy(0), 10000);
            QVERIFY(!f.child<QCheckBox>("checkBox_2")->isChecked());
            QVERIFY(log().contains("通道2"));
            QVERIFY(lock.exec("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase("locker");
        const auto e = written.edges(0);
        QCOMPARE(e.size(), 2);
        // Closed for 300 ms as bound, not for the seconds a locked file may make one wait.
        QVERIFY2(e[1].first < 2000, qPrintable(QString::number(e[1].first)));
        f.click("checkBox_2"); // the file free again: the channel ticks as ever
        QVERIFY(f.child<QCheckBox>("checkBox_2")->isChecked());
    }

    // The board unplugged under the program: the port shows lost, the relay test says it was
    // not sent, and the board plugged in again gets the current states, all open.
    void aBoardUnpluggedIsNoticed()
    {
        Pty board;
        roseOnFirstChannel(board, 1000);
        giftPage()->getinobj(giftMessage("玫瑰", "", ""));
        QTRY_COMPARE(board.frameBytes().value(0), firstClosed);
        board.hangUp();
        auto *connectButton = f.child<QAbstractButton>("pushButton_8");
        QTRY_COMPARE(connectButton->text(), QString("连接"));
        QVERIFY(!connectButton->isChecked());
        QVERIFY(!giftPage()->relayPort()->isOpen());
        QVERIFY(log().contains("设备连接已断开"));
        f.click("pushButton_11");
        QVERIFY(log().contains("发送失败 设备未连接：通道1开测试"));
        f.click("pushButton_11");
        QTRY_VERIFY(!giftPage()->controller()->isBusy(0));

        Pty back; // the board plugged in again
        const QString path = back.path;
        myserial::setPortLookup([path](const QString &) { return path; });
        f.click("pushButton_8");
        QCOMPARE(connectButton->text(), QString("断开连接"));
        QTRY_COMPARE(back.frameBytes(), QList<QByteArray>{allOpen});
    }
};

QTEST_MAIN(TestLiveRoom)
#include "tst_liveroom.moc"
