// The main window frame against the device simulator: start-up, navigation, and the
// reply dispatcher's common checks.
#include "plans/planspage.h"
#include "support/windowfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QtTest>

namespace
{

// Notes, per widget, the palette each paint hands the style for the frames the style keeps
// in the picture cache (combo boxes, spin boxes, button panels).
class PaletteNotes : public QProxyStyle
{
public:
    // The proxy takes ownership of the Fusion style it wraps. Naming the style fixes which frames
    // get drawn, whatever the desktop's own default is.
    PaletteNotes() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    // One entry per object name, overwritten by each later paint, so widgets that share a name, or
    // have none, share an entry too.
    QMap<QString, qint64> keys;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control == CC_ComboBox || control == CC_SpinBox)
            note(widget, option);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelButtonCommand)
            note(widget, option);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    // The paint overrides are const, so the map is written through a const_cast. A style may be
    // asked to paint without a widget, and then there is no name to file the key under. The cache
    // key stands for the palette's contents: copies that share their data have the same key, while
    // a palette put together anew gets another one even when its colours are equal.
    void note(const QWidget *widget, const QStyleOption *option) const
    {
        if (widget)
            const_cast<PaletteNotes *>(this)->keys[widget->objectName()] =
                option->palette.cacheKey();
    }
};

// At namespace scope because a Qt message handler is a plain function and cannot carry state of
// its own.
QStringList warnings;

// While this handler is installed, messages below or above warning level are dropped and not
// printed.
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg)
        warnings << msg;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.31"};
    // Belongs to the application once setStyle() has taken it, so nothing here deletes it.
    PaletteNotes *notes = nullptr;

    // Has to run before open(): a window opened with no stored address starts with the host NONE.
    void storeAddress(const QString &ip) { f.storeSetting("ip_sv.ini", "Settings/IPV4", ip); }
    // A failed QVERIFY leaves only this helper. The calling test is marked as failed but carries
    // on with its next line.
    void open() { QVERIFY(f.open()); }
    int page() const { return f.page(); }

private slots:
    void initTestCase()
    {
        QVERIFY(f.sim->started());
        notes = new PaletteNotes;
        QApplication::setStyle(notes);
    }
    void init() { f.reset(); }
    // Runs after a failed test as well, so no window is carried over into the next one.
    void cleanup() { f.window.reset(); }

    void startsOnTheTaskPageAndAsksForThePlans()
    {
        storeAddress("127.0.0.31");
        warnings.clear();
        // Captures only what is logged while the window is built, which is when slots are
        // connected by name. The previous handler comes back before the checks, so their own
        // output is printed as usual.
        const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
        open();
        qInstallMessageHandler(previous);
        // Every slot named after a widget found its widget.
        QVERIFY2(warnings.filter("No matching signal").isEmpty(), qPrintable(warnings.join('\n')));
        QCOMPARE(page(), 2);
        QCOMPARE(f.session()->address().baseUrl, QString("http://127.0.0.31:12080/"));
        // The request goes out through the event loop, so it is waited for and not expected right
        // after open().
        QTRY_COMPARE(f.sim->requestsTo("/user/list_plant").size(), 1);
        QCOMPARE(partsOf(f.sim->requestsTo("/user/list_plant")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"PostV1", "1"}}));
        QVERIFY(f.prompts.shown.isEmpty());
        QCOMPARE(f.window->windowTitle(), QString("Mirelo助手"));
        QCOMPARE(f.window->maximumSize(), QSize(1148, 806));
        QVERIFY(!f.window->findChild<QWidget *>("widget_2")->isVisible());
        QSettings lm("lm.ini", QSettings::IniFormat);
        QCOMPARE(lm.value("ALL/vs").toString(), QString("6"));
        QVERIFY(lm.value("ALL/url").toString().endsWith("/getvs/rividavo.php"));
    }

    // The first start, in an empty working folder: nothing is asked of a device there is no
    // address for, and the settings page waits for one.
    void startsWithoutAnAddressOnTheSettingsPage()
    {
        QVERIFY(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        open();
        QCOMPARE(page(), 3);
        QCOMPARE(f.session()->address().baseUrl, QString("http://NONE:12080/"));
        QVERIFY(f.child("label_nodevice")->isVisible());
        QCOMPARE(f.window->focusWidget(), f.child("lineEdit_lm_ip"));
        // Opening a page asks nothing either.
        auto *menu = f.window->findChild<QListWidget *>("listWidget_menun");
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualItemRect(menu->item(4)).center());
        QCOMPARE(page(), 7);
        QTest::qWait(300);
        QCOMPARE(f.prompts.texts(), QStringList());
        QCOMPARE(f.sim->requests().size(), 0);
    }

    // Without an address, a button that would ask the device says that no device is set (not
    // that the network failed) and shows where to set one.
    void buttonsWithoutAnAddress_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("device settings") << "pushButton_71";
        QTest::newRow("plans") << "pushButton_getfangan";
        QTest::newRow("tasks") << "pushButton_21";
        QTest::newRow("files") << "pushButton_shuaxinfile";
        QTest::newRow("mixer") << "pushButton_27";
        QTest::newRow("clock") << "pushButton_sync_tm";
    }
    void buttonsWithoutAnAddress()
    {
        QFETCH(QString, button);
        open();
        f.child<QStackedWidget>("stackedWidget")->setCurrentIndex(2);
        f.child("lineEdit_lm_ip")->clearFocus();
        f.click(qPrintable(button));
        const QStringList box{noDeviceText()};
        QCOMPARE(box[0],
                 QString("尚未设置设备：请先在“设备信息设置”页填写定时播放器的IP地址并保存"));
        QTRY_COMPARE(f.prompts.texts(), box);
        QCOMPARE(f.prompts.shown[0].title, QString("返回信息"));
        QCOMPARE(page(), 3);
        QCOMPARE(f.window->focusWidget(), f.child("lineEdit_lm_ip"));
        QTest::qWait(300);
        QCOMPARE(f.prompts.texts(), box);
        QCOMPARE(f.sim->requests().size(), 0);
    }

    // The first address saved does what the start would have done with it: the plans are
    // read and fill the selectors.
    void theFirstAddressSavedReadsTheDevice()
    {
        const QJsonObject lesson{{"id", 2}, {"name", "上课"}, {"status", 1}};
        f.sim->setState({{"plans", QJsonArray{SimControl::defaultPlan(), lesson}}});
        open();
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(f.address);
        f.click("pushButton_lm_sv_ip");
        QCOMPARE(f.prompts.texts(), QStringList{"保存成功"});
        QTRY_COMPARE(f.sim->requestsTo("/user/list_plant").size(), 1);
        QTRY_COMPARE(f.child<QComboBox>("comboBox_plant_3")->count(), 2);
        QCOMPARE(f.child<QComboBox>("comboBox_plant_3")->itemText(1), QString("上课"));
        QVERIFY(f.child("label_nodevice")->isHidden());
        QCOMPARE(f.prompts.texts(), QStringList{"保存成功"});
        f.sim->resetDevice();
    }

    void startsWhenTheDeviceIsUnreachable()
    {
        storeAddress("127.0.0.32");
        open();
        QCOMPARE(page(), 2);
        // One box for the one failure.
        QTRY_COMPARE(f.prompts.texts(), QStringList{"无法访问 网络设备"});
        QTest::qWait(300);
        QCOMPARE(f.prompts.texts(), QStringList{"无法访问 网络设备"});
    }

    // The row is the index in the menu list. An empty request means that choosing the row must
    // send nothing.
    void navigation_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("page");
        QTest::newRow("设备信息设置") << 0 << "/user/get_config" << 3;
        QTest::newRow("方案任务配置") << 1 << "" << 2;
        QTest::newRow("方案相关配置") << 2 << "/user/list_plant" << 4;
        QTest::newRow("定时器声卡配置") << 3 << "" << 5;
        QTest::newRow("文件上传") << 4 << "/user/listfile" << 7;
    }
    void navigation()
    {
        QFETCH(int, row);
        QFETCH(QString, request);
        QFETCH(int, page);
        storeAddress("127.0.0.31");
        open();
        // Lets the start-up request arrive first, so that the counts below are exact.
        QTRY_COMPARE(f.sim->requests().size(), 1); // the plan list of the start
        auto *menu = f.window->findChild<QListWidget *>("listWidget_menun");
        QCOMPARE(menu->count(), 5);
        // Away from every target first, so each row has to move the stack.
        f.window->findChild<QStackedWidget *>("stackedWidget")->setCurrentIndex(0);
        const QRect rect = menu->visualItemRect(menu->item(row));
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, rect.center());
        // The fetched column hides the method of the same name, hence the explicit this.
        QCOMPARE(this->page(), page); // at once, before any reply
        if (request.isEmpty()) {
            // The absence of a request cannot be waited for, so an unwanted one gets 300 ms to
            // turn up before the count is compared with the single start-up request.
            QTest::qWait(300);
            QCOMPARE(f.sim->requests().size(), 1);
        } else {
            // The plan list was already asked for once at the start, so its row ends at 2 requests
            // and the other paths at 1.
            QTRY_COMPARE(f.sim->requestsTo(request).size(), request == "/user/list_plant" ? 2 : 1);
        }
    }

    // The boxes column separates two cases: a body that cannot be parsed gives one box with empty
    // text, while valid JSON of the wrong shape is passed over without a box.
    void badRepliesNeverCrash_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("empty") << QByteArray() << QStringList{""};
        QTest::newRow("not json") << QByteArray("<html>bad gateway</html>") << QStringList{""};
        QTest::newRow("array") << QByteArray("[{\"id\":3}]") << QStringList{};
        QTest::newRow("wrong types")
            << QByteArray("{\"res\":1,\"list\":{\"id\":\"x\"},\"info\":[]}") << QStringList{};
        QTest::newRow("list of junk")
            << QByteArray("{\"list\":[1,\"a\",null,[],{}]}") << QStringList{};
        // 4 << 20 is 4,194,304 bytes of text inside a valid object, so size alone must not bring
        // up a box. The next row has the same size but never closes a brace.
        QTest::newRow("megabytes of json")
            << "{\"info\":\"" + QByteArray(4 << 20, 'x') + "\",\"list\":[]}" << QStringList{};
        QTest::newRow("megabytes of junk") << QByteArray(4 << 20, '{') << QStringList{""};
    }
    void badRepliesNeverCrash()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, boxes);
        storeAddress("127.0.0.31");
        open();
        QTRY_COMPARE(f.sim->requests().size(), 1);
        f.sim->canned("/user/list_plant", body);
        // Connected after the window's own handlers: once these hear of the reply, the page
        // has too. The start-up reading may still be on its way: the reply is told by its body.
        QSignalSpy replied(f.session(), &DeviceSession::replied);
        QSignalSpy failed(f.session(), &DeviceSession::failed);
        // A reply counts once its first argument equals the body just set, which skips a late
        // start-up reply. A failure ends the wait too, so a body reported that way does not run
        // into the timeout.
        const auto answered = [&] {
            for (const QList<QVariant> &r : qAsConst(replied))
                if (r.at(0).toByteArray() == body)
                    return true;
            return !failed.isEmpty();
        };
        f.page<PlansPage>()->on_pushButton_getfangan_clicked();
        // Longer than the usual five seconds of QTRY_VERIFY, to leave room for the rows with
        // megabytes of data.
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 20000);
        QCOMPARE(f.prompts.texts(), boxes);
    }

    // A frame painted again must be found in the picture cache, not drawn and kept anew: with
    // the window's style sheet the cache otherwise fills up on every repaint.
    void repaintsFindTheirFramesAgain()
    {
        storeAddress("127.0.0.31");
        open();
        QTRY_COMPARE(f.sim->requests().size(), 1);
        auto *stack = f.window->findChild<QStackedWidget *>("stackedWidget");
        QStringList changed;
        for (int page = 0; page < stack->count(); ++page) {
            stack->setCurrentIndex(page);
            // Emptied for each page, so that only frames painted by this page's two grabs are
            // compared.
            notes->keys.clear();
            f.window->grab();
            // A copy, because the second grab writes into the same map. That map is not emptied in
            // between, so a name painted only the first time keeps its key and counts as
            // unchanged.
            const QMap<QString, qint64> first = notes->keys;
            f.window->grab();
            for (auto it = first.cbegin(); it != first.cend(); ++it)
                if (notes->keys.value(it.key()) != it.value())
                    changed << it.key();
        }
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(' ')));
    }

    void codesOutsideTheTableDoNothing()
    {
        storeAddress("127.0.0.31");
        open();
        QTRY_COMPARE(f.sim->requests().size(), 1);
        // Gives the start-up reply time to be handled, and any box it brought is then thrown away.
        // What the prompts hold afterwards can only come from the direct calls below.
        QTest::qWait(200);
        f.prompts.shown.clear();
        for (int code : {-1, 27, 1000})
            f.window->hp_over(QByteArray(), code);
        // Code 0 is inside the table, yet neither a refusal nor an empty body may show anything
        // for it.
        f.window->hp_over("{\"res\":false}", 0);
        f.window->hp_over(QByteArray(), 0);
        QVERIFY(f.prompts.shown.isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
