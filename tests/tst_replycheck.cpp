// The dispatcher's common checks, and the navigation table.
#include "app/navigation.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/replycheck.h"

#include <QtTest>

// Runs raw reply bodies through QHTTP::parseReply and checkReply, and menu texts through
// navigationTarget, comparing the results field by field. Qt Test calls a _data slot first, then
// the slot it is named after once per row. QFETCH looks columns up by name and type, so a renamed
// or retyped column has to change in both slots. No state is shared between tests.
class TestReplyCheck : public QObject
{
    Q_OBJECT
private slots:
    void commonChecks_data()
    {
        // Bodies need the QByteArray wrapper: a bare literal in a row is stored as a QString and
        // would not fit this column.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("proceed");
        QTest::addColumn<bool>("box");
        QTest::addColumn<QString>("text");
        // One body under many codes shows that the code decides: 7 shows this info text, 25 puts
        // its own in place, and 13 proceeds as if the flag were absent.
        const QByteArray refused = "{\"res\":false,\"info\":\"名字重复\"}";
        QTest::newRow("empty body") << QByteArray() << 6 << false << true << "";
        QTest::newRow("not json") << QByteArray("<h1>") << 14 << false << true << "";
        QTest::newRow("firmware list not json")
            << QByteArray() << 25 << false << true << "服务不能访问";
        QTest::newRow("update not json") << QByteArray("x") << 26 << false << true << "升级失败";
        // Code 0 stops without a box, though the same empty body under code 6 raises one.
        QTest::newRow("code 0 not json") << QByteArray() << 0 << false << false << "";
        QTest::newRow("add plan refused") << refused << 7 << false << true << "名字重复";
        QTest::newRow("delete plan refused") << refused << 8 << false << true << "名字重复";
        QTest::newRow("plan dates refused") << refused << 11 << false << true << "名字重复";
        QTest::newRow("firmware list refused")
            << refused << 25 << false << true << "没有需要升级的数据";
        QTest::newRow("add task ignores flag") << refused << 13 << true << false << "";
        QTest::newRow("plan list ignores flag") << refused << 6 << true << false << "";
        // A refused command tells the device's text and changes nothing.
        QTest::newRow("task edit refused") << refused << 16 << false << true << "名字重复";
        // With no info in the reply, the text comes from msg.
        QTest::newRow("setting refused, msg only")
            << QByteArray("{\"res\":false,\"msg\":\"只读\"}") << 19 << false << true << "只读";
        // A numeric 0 refuses too, and with neither info nor msg a fixed text fills the box.
        QTest::newRow("clock refused without text")
            << QByteArray("{\"res\":0}") << 20 << false << true << "设备拒绝了这个请求";
        QTest::newRow("update order refused") << refused << 26 << false << true << "名字重复";
        // Code 26 needs no flag to proceed, while the same {} under code 9 is a refusal.
        QTest::newRow("update order taken") << QByteArray("{}") << 26 << true << false << "";
        QTest::newRow("upload not json")
            << QByteArray("<html>") << 2 << false << true << "上传失败：设备的回复无法读取";
        QTest::newRow("flag missing counts as false")
            << QByteArray("{}") << 9 << false << true << "";
        // The string "true" is not a JSON boolean, so it counts as false.
        QTest::newRow("flag of wrong type")
            << QByteArray("{\"res\":\"true\"}") << 10 << false << true << "";
        QTest::newRow("top-level array") << QByteArray("[1,2]") << 1 << true << false << "";
        QTest::newRow("code above range") << QByteArray("{}") << 27 << false << false << "";
        // The range check wins over the unreadable body: no box here, unlike the empty body under
        // code 6.
        QTest::newRow("negative code") << QByteArray() << -1 << false << false << "";
    }
    void commonChecks()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(bool, proceed);
        QFETCH(bool, box);
        QFETCH(QString, text);
        const ReplyVerdict v = checkReply(QHTTP::parseReply(body), code);
        QCOMPARE(v.proceed, proceed);
        QCOMPARE(v.showBox, box);
        QCOMPARE(v.text, text);
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("page");
        QTest::newRow("settings") << "设备信息设置" << true << int(NavigationTarget::DeviceConfig)
                                  << 3;
        QTest::newRow("tasks") << "方案任务配置" << true << int(NavigationTarget::None) << 2;
        QTest::newRow("plans") << "方案相关配置" << true << int(NavigationTarget::PlanList) << 4;
        QTest::newRow("mixer") << "定时器声卡配置" << true << int(NavigationTarget::None) << 5;
        QTest::newRow("broadcast") << "实时广播喊话" << true << int(NavigationTarget::None) << 6;
        QTest::newRow("files") << "文件上传" << true << int(NavigationTarget::FileList) << 7;
        // The first four characters are enough for page 2; the first two would not tell it from
        // the plans entry, page 4.
        QTest::newRow("prefix only") << "方案任务" << true << int(NavigationTarget::None) << 2;
        // None is also the request of matched pages 2, 5 and 6, so only matched and page -1 mark
        // an unknown text.
        QTest::newRow("unknown") << "关于" << false << int(NavigationTarget::None) << -1;
        QTest::newRow("empty") << "" << false << int(NavigationTarget::None) << -1;
    }
    void navigation()
    {
        QFETCH(QString, text);
        QFETCH(bool, matched);
        QFETCH(int, request);
        QFETCH(int, page);
        const NavigationTarget t = navigationTarget(text);
        QCOMPARE(t.matched, matched);
        QCOMPARE(int(t.request), request);
        QCOMPARE(t.page, page);
    }
};

QTEST_GUILESS_MAIN(TestReplyCheck)
#include "tst_replycheck.moc"
