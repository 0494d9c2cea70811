// The plan page through the window, against the device simulator.
#include "support/windowfixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QLineEdit>
#include <QtTest>

namespace
{

// Status defaults to 1, the value that statusIconsAndOddLists pairs with the enabled icon. The
// fixed dates are the ones startupListFillsTheThreeSelectors expects in the two date editors, so
// the values here and there have to change together.
QJsonObject plan(int id, const QString &name, int status = 1)
{
    return {{"id", id},
            {"name", name},
            {"status", status},
            {"startdate", "2024-01-01"},
            {"enddate", "2024-12-31"}};
}

// Wraps plans in the reply body of a list request. Tests pass it to canned() when the exact reply
// matters, and use setState() when the simulator should build the reply from its own plans.
QByteArray planList(const QJsonArray &plans)
{
    return QJsonDocument(QJsonObject{{"res", true}, {"list", plans}}).toJson();
}

} // namespace

// One simulator and one window fixture serve all test functions. init() resets the fixture, and
// cleanup() puts back a single plan with id 1 and an empty task list, so a test may change the
// device's plans freely without affecting the next one.
class TestPlans : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.34"};

    // n is 1, 2 or 3 and becomes part of the widget name: 2 gives comboBox_plant_2. Selector 1 is
    // the one whose choice the rename, delete, status and date buttons act on in these tests.
    QComboBox *selector(int n) const
    {
        return f.child<QComboBox>(QString("comboBox_plant_%1").arg(n).toLatin1());
    }
    // Reads the labels afresh on each call. QTRY_COMPARE evaluates its expression again and again,
    // so itemsOf() inside it follows a list that is still on its way.
    QStringList itemsOf(int n) const
    {
        QStringList out;
        for (int i = 0; i < selector(n)->count(); ++i)
            out << selector(n)->itemText(i);
        return out;
    }
    // Refreshes through the button, as a user would, and waits for the row count of selector 1
    // alone. Pass a list whose length differs from the one shown, or the wait can end on the old
    // rows. Both callers load three plans where the simulator started with one.
    void loadPlans(const QJsonArray &plans)
    {
        f.sim->setState({{"plans", plans}});
        f.click("pushButton_getfangan");
        QTRY_COMPARE(selector(1)->count(), plans.size());
    }

private slots:
    void initTestCase() { QVERIFY(f.sim->started()); }
    void init() { f.reset(); }
    void cleanup()
    {
        // The window goes before the state is restored, so no open page is left to ask for or show
        // the restored list.
        f.window.reset();
        f.sim->setState({{"plans", QJsonArray{plan(1, "默认方案")}}, {"tasks", QJsonArray()}});
    }

    void startupListFillsTheThreeSelectors()
    {
        // The second plan has status 0 so that choosing it below has to move the status box to
        // index 0 for a plan that differs from the default.
        f.sim->setState({{"plans", QJsonArray{plan(1, "默认方案"), plan(5, "上课铃", 0)}}});
        QVERIFY(f.openWithDevice());
        QTRY_COMPARE(itemsOf(1), (QStringList{"默认方案", "上课铃"}));
        QCOMPARE(itemsOf(2), itemsOf(1));
        QCOMPARE(itemsOf(3), itemsOf(1));
        // The session keys its plans by id, not by row: 1 and 5, where the rows are 0 and 1.
        QCOMPARE(f.session()->plans().keys(), (QList<int>{1, 5}));
        // Role 256 is Qt::UserRole. Each item carries its plan as a JSON object there, which is
        // how a chosen row leads to a plan id.
        QCOMPARE(selector(2)->itemData(1, 256).toJsonObject().value("name").toString(),
                 QString("上课铃"));
        // Choosing a plan shows its name, status and dates.
        selector(1)->setCurrentIndex(1);
        QCOMPARE(f.child<QLineEdit>("lineEdit_change_plantname")->text(), QString("上课铃"));
        QCOMPARE(f.child<QComboBox>("comboBox_plant_statu")->currentIndex(), 0);
        QCOMPARE(f.child<QDateEdit>("dateEdit_enable")->date(), QDate(2024, 1, 1));
        QCOMPARE(f.child<QDateEdit>("dateEdit_disable")->date(), QDate(2024, 12, 31));
    }

    void emptyListLeavesThePlaceholders()
    {
        f.sim->canned("/user/list_plant", planList({}));
        QVERIFY(f.openWithDevice());
        // The selectors are expected to keep the text they already have, so there is no change to
        // wait for and a fixed pause gives a wrong update time to show.
        QTest::qWait(200);
        QCOMPARE(itemsOf(2), QStringList{"默认方案"});
        QCOMPARE(itemsOf(3), QStringList{"默认方案"});
        QVERIFY(itemsOf(1).isEmpty());
        // Enabling is sent even for the placeholder id 0; disabling is not.
        f.child<QComboBox>("comboBox_plant_statu")->setCurrentIndex(1);
        f.click("pushButton_35");
        QVERIFY(f.waitForRequests("/user/enable_plant", 1));
        // The comparison covers the whole list of form fields, so an extra field or another order
        // would fail as well as a wrong id.
        QCOMPARE(partsOf(f.sim->requestsTo("/user/enable_plant")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"platid", "0"}}));
        f.child<QComboBox>("comboBox_plant_statu")->setCurrentIndex(0);
        // Cleared so that the count of one below belongs to the refused disabling alone.
        f.prompts.shown.clear();
        f.click("pushButton_35");
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].title, QString("C"));
        QCOMPARE(f.prompts.shown[0].text, QString("状态数据错误"));
    }

    // The expected results fit a minimum of two bytes after trimming rather than a count of
    // characters: " a " leaves one byte, "早" is one character but three bytes in UTF-8, and "ab"
    // has two.
    void addingAPlan_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sent");
        QTest::newRow("one ascii letter") << " a " << false;
        QTest::newRow("one chinese character") << "早" << true;
        QTest::newRow("two letters") << "ab" << true;
    }
    void addingAPlan()
    {
        QFETCH(QString, name);
        QFETCH(bool, sent);
        QVERIFY(f.openWithDevice());
        f.click("pushButton_23");
        QVERIFY(!f.child("widget_add_plant")->isHidden());
        f.child<QLineEdit>("lineEdit_add_plant")->setText(name);
        f.click("pushButton_add_plantname");
        if (!sent) {
            // That nothing was sent can only be seen after a pause. The panel must also stay open
            // when the name is refused.
            QTest::qWait(300);
            QVERIFY(f.sim->requestsTo("/user/add_plant").isEmpty());
            QVERIFY(!f.child("widget_add_plant")->isHidden());
            return;
        }
        // There is no QTRY here: the panel has to be closed by the time the click has been
        // handled.
        QVERIFY(f.child("widget_add_plant")->isHidden());
        // Two requests: the load when the window connected, and the reload after the plan was
        // added.
        QVERIFY(f.waitForRequests("/user/list_plant", 2)); // reloaded after the reply
        QCOMPARE(f.prompts.texts(), QStringList{"添加成功"});
        QTRY_COMPARE(itemsOf(1), (QStringList{"默认方案", name.trimmed()}));
    }

    void deviceRefusalDoesNotReload()
    {
        QVERIFY(f.openWithDevice());
        f.sim->canned("/user/add_plant", "{\"res\":false,\"info\":\"方案已满\"}");
        f.click("pushButton_23");
        f.child<QLineEdit>("lineEdit_add_plant")->setText("晚间");
        f.click("pushButton_add_plantname");
        QTRY_COMPARE(f.prompts.texts(), QStringList{"方案已满"});
        QTest::qWait(300);
        // The one request is the load at startup. A reload after the refusal would make it two,
        // and the pause before gives it time to arrive.
        QCOMPARE(f.sim->requestsTo("/user/list_plant").size(), 1);
    }

    void theDefaultPlanIsProtected()
    {
        QVERIFY(f.openWithDevice());
        QTRY_COMPARE(itemsOf(1), QStringList{"默认方案"});
        // pushButton_24 deletes the chosen plan and pushButton_33 renames it. With plan 1 chosen
        // each answers with its own prompt, in the order of the clicks.
        f.click("pushButton_24");
        f.click("pushButton_33");
        QCOMPARE(f.prompts.texts(),
                 (QStringList{"默认信息不能删除", "修改名字信息错误【默认方案的名字不能修改】"}));
        QCOMPARE(f.prompts.shown[1].title, QString("C"));
        // Disabling plan 1 is sent.
        f.child<QComboBox>("comboBox_plant_statu")->setCurrentIndex(0);
        f.click("pushButton_35");
        QVERIFY(f.waitForRequests("/user/disable_plant", 1));
        QTRY_COMPARE(f.prompts.texts().size(), 3);
        QCOMPARE(f.prompts.texts()[2], QString("修改成功"));
    }

    void renameDeleteAndDates()
    {
        QVERIFY(f.openWithDevice());
        // Ids and rows differ on purpose: row 2 is plan 8, so the "8" in the requests below can't
        // come from the row number.
        loadPlans({plan(1, "默认方案"), plan(7, "午休"), plan(8, "放学")});
        selector(1)->setCurrentIndex(2);
        // A name of one letter gets the same message as renaming the default plan, although plan 8
        // is chosen here.
        f.child<QLineEdit>("lineEdit_change_plantname")->setText("x");
        f.click("pushButton_33");
        QCOMPARE(f.prompts.texts(), QStringList{"修改名字信息错误【默认方案的名字不能修改】"});
        // The blanks around the name are dropped before it is sent, as the platname below shows.
        f.child<QLineEdit>("lineEdit_change_plantname")->setText(" 放学铃 ");
        f.click("pushButton_33");
        QVERIFY(f.waitForRequests("/user/edit_plantname", 1));
        QCOMPARE(partsOf(f.sim->requestsTo("/user/edit_plantname")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"platid", "8"}, {"platname", "放学铃"}}));
        QTRY_COMPARE(f.prompts.texts().size(), 2);
        QCOMPARE(f.prompts.texts()[1], QString("修改成功"));
        QCOMPARE(selector(1)->currentIndex(), 2); // restored after the list came back
        QCOMPARE(itemsOf(3), (QStringList{"默认方案", "午休", "放学铃"}));

        // Equal dates are refused; others are sent as yyyy-M-d.
        f.child<QDateEdit>("dateEdit_enable")->setDate(QDate(2025, 3, 4));
        // The start must lie strictly before the end, so equal dates already count as wrong.
        f.child<QDateEdit>("dateEdit_disable")->setDate(QDate(2025, 3, 4));
        f.click("pushButton_34");
        QCOMPARE(f.prompts.texts().last(), QString("方案的开始日期 应 小于 方案的结束日期"));
        QCOMPARE(f.prompts.shown.last().title, QString("提示"));
        f.child<QDateEdit>("dateEdit_disable")->setDate(QDate(2025, 11, 20));
        f.click("pushButton_34");
        QVERIFY(f.waitForRequests("/user/edit_plantdate", 1));
        QCOMPARE(partsOf(f.sim->requestsTo("/user/edit_plantdate")[0].toObject()),
                 (QList<QPair<QString, QString>>{
                     {"platid", "8"}, {"startdate", "2025-3-4"}, {"enddate", "2025-11-20"}}));
        // Four prompts so far: the refused short name, the rename, the refused dates and the
        // accepted dates.
        QTRY_COMPARE(f.prompts.texts().size(), 4);
        QCOMPARE(f.sim->state().value("plans").toArray()[2].toObject().value("enddate").toString(),
                 QString("2025-11-20"));

        // Deleting: no question, no message; the list comes back shorter.
        f.prompts.shown.clear();
        // Row 1 is plan 7, so plans 1 and 8 remain.
        selector(1)->setCurrentIndex(1);
        f.click("pushButton_24");
        QTRY_COMPARE(itemsOf(1), (QStringList{"默认方案", "放学铃"}));
        QVERIFY(f.prompts.shown.isEmpty());
    }

    void shorterListAfterARenameLeavesNoSelection()
    {
        QVERIFY(f.openWithDevice());
        loadPlans({plan(1, "默认方案"), plan(2, "甲班"), plan(3, "乙班")});
        selector(1)->setCurrentIndex(2);
        // The reply to a change carries a plan list of its own, and the selectors are filled from
        // it. This one has a single plan while row 2 is chosen.
        f.sim->canned("/user/edit_plantname", planList({plan(1, "默认方案")}));
        f.click("pushButton_33");
        QTRY_COMPARE(f.prompts.texts(), QStringList{"修改成功"});
        // Row 2 no longer exists, so nothing is chosen. A plain refresh differs:
        // theChosenPlanStaysAcrossARefresh expects the first plan when the chosen one is gone.
        QCOMPARE(selector(1)->currentIndex(), -1);
        // An empty list in a change reply still clears the selectors and says "修改成功".
        f.sim->canned("/user/enable_plant", planList({}));
        f.child<QComboBox>("comboBox_plant_statu")->setCurrentIndex(1);
        f.click("pushButton_35");
        QTRY_COMPARE(f.prompts.texts().size(), 2);
        QVERIFY(itemsOf(2).isEmpty());
    }

    // Device A answers its plan list late, after the window went over to device B: A's
    // plans must not show, and a deletion goes to B's plan of B's list.
    void aLatePlanListOfThePreviousDevice()
    {
        SimProcess slow("127.0.0.134", {"--delay-ms", "1500"});
        QVERIFY(slow.started());
        // Both devices have a plan with id 3 under different names, so a list of A stored over B's
        // would show up in the lookup by id further down.
        slow.setState({{"plans", QJsonArray{plan(1, "默认方案"), plan(3, "A-午休")}}});
        f.sim->setState(
            {{"plans", QJsonArray{plan(1, "默认方案"), plan(3, "B-晚自习"), plan(4, "B-周末")}}});
        f.storeSetting("ip_sv.ini", "Settings/IPV4", slow.address());
        QVERIFY(f.open());
        // The switch has to happen while A's answer is pending. Without this wait the request
        // might not have been sent yet and the test would prove nothing.
        QTRY_COMPARE(slow.requestsTo("/user/list_plant").size(), 1); // its answer is on its way
        // A QPointer turns null when its object is destroyed, which here tells that the first
        // session is finished. That takes A's delay, hence the longer timeout below.
        const QPointer<DeviceSession> first = f.session();
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(f.address);
        f.click("pushButton_lm_sv_ip");
        QTRY_COMPARE(itemsOf(1), (QStringList{"默认方案", "B-晚自习", "B-周末"}));
        QTRY_VERIFY_WITH_TIMEOUT(!first, 10000); // A has answered by now
        QTest::qWait(100);
        for (int n : {1, 2, 3})
            QCOMPARE(itemsOf(n), (QStringList{"默认方案", "B-晚自习", "B-周末"}));
        QCOMPARE(f.session()->plans().value(3).value("name").toString(), QString("B-晚自习"));
        // Row 2 is plan 4, an id that A does not have.
        selector(1)->setCurrentIndex(2);
        f.click("pushButton_24");
        QVERIFY(f.waitForRequests("/user/del_plant", 1));
        QCOMPARE(partsOf(f.sim->requestsTo("/user/del_plant")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"id", "4"}}));
        QTRY_COMPARE(itemsOf(1), (QStringList{"默认方案", "B-晚自习"}));
        QVERIFY(slow.requestsTo("/user/del_plant").isEmpty());
    }

    // A plan list that comes while a plan is chosen keeps that plan chosen, by its id.
    void theChosenPlanStaysAcrossARefresh()
    {
        f.sim->setState(
            {{"plans", QJsonArray{plan(1, "默认方案"), plan(2, "上课"), plan(3, "放学")}}});
        QVERIFY(f.openWithDevice());
        QTRY_COMPARE(selector(3)->count(), 3);
        // Both selectors choose plan 3. The next list moves it from row 2 to row 3 and renames it,
        // so neither the row nor the text could find it again, just the id.
        selector(2)->setCurrentIndex(2);
        selector(3)->setCurrentIndex(2);
        // Another order, and a new plan before the chosen one.
        f.sim->setState({{"plans", QJsonArray{plan(1, "默认方案"), plan(5, "早操"), plan(2, "上课"),
                                              plan(3, "放学铃")}}});
        f.click("pushButton_getfangan");
        QTRY_COMPARE(selector(3)->count(), 4);
        QCOMPARE(selector(2)->currentText(), QString("放学铃"));
        QCOMPARE(selector(3)->currentText(), QString("放学铃"));
        QCOMPARE(selector(3)->currentData().toJsonObject().value("id").toInt(), 3);
        // A plan that is gone: the first plan, as before.
        f.sim->setState({{"plans", QJsonArray{plan(1, "默认方案"), plan(2, "上课")}}});
        f.click("pushButton_getfangan");
        QTRY_COMPARE(selector(3)->count(), 2);
        QCOMPARE(selector(3)->currentIndex(), 0);
    }

    // Ids and status the device sends as text ("7", "0") read as numbers, as in the task list:
    // the plan acted on is the one chosen, never plan 0.
    void numbersSentAsText()
    {
        QVERIFY(f.openWithDevice());
        // Starts from a normal plan and replaces two numbers with text, so the type is all that
        // differs.
        QJsonObject lunch = plan(7, "午休");
        lunch["id"] = "7";
        lunch["status"] = "1";
        f.sim->canned("/user/list_plant", planList({plan(1, "默认方案"), lunch}));
        f.click("pushButton_getfangan");
        QTRY_COMPARE(selector(1)->count(), 2);
        // QIcon has no comparison operator, so icons are compared as 16-pixel images.
        const QImage enabled = QIcon(":/shengxiaoplant.png").pixmap(16).toImage();
        QCOMPARE(selector(1)->itemIcon(1).pixmap(16).toImage(), enabled);
        QCOMPARE(f.session()->plans().keys(), (QList<int>{1, 7}));
        selector(1)->setCurrentIndex(1);
        QCOMPARE(f.child<QComboBox>("comboBox_plant_statu")->currentText(), QString("启用"));
        f.child<QComboBox>("comboBox_plant_statu")->setCurrentIndex(0);
        f.click("pushButton_35");
        QVERIFY(f.waitForRequests("/user/disable_plant", 1));
        QCOMPARE(partsOf(f.sim->requestsTo("/user/disable_plant")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"platid", "7"}}));
        f.click("pushButton_24");
        // Deletion names the plan in a field "id", while the status, rename and date requests use
        // "platid".
        QVERIFY(f.waitForRequests("/user/del_plant", 1));
        QCOMPARE(partsOf(f.sim->requestsTo("/user/del_plant")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"id", "7"}}));
    }

    void statusIconsAndOddLists()
    {
        QVERIFY(f.openWithDevice());
        // Three oddities in one reply: a status other than 0 and 1, a plan without id or status,
        // and id 4 twice. The selector shows all four rows, while the session, keyed by id, ends
        // with three plans.
        const QJsonArray odd{plan(1, "默认方案"), plan(4, "二号", 2),
                             QJsonObject{{"name", "无编号"}}, plan(4, "重复")};
        f.sim->canned("/user/list_plant", planList(odd));
        f.click("pushButton_getfangan");
        QTRY_COMPARE(selector(1)->count(), 4);
        const QImage disabled = QIcon(":/shixiaoplant.png").pixmap(16).toImage();
        const QImage enabled = QIcon(":/shengxiaoplant.png").pixmap(16).toImage();
        QCOMPARE(selector(1)->itemIcon(0).pixmap(16).toImage(), enabled);
        // Status 2 gets the disabled icon, yet the status box has to read "启用" once that row is
        // chosen.
        QCOMPARE(selector(1)->itemIcon(1).pixmap(16).toImage(), disabled);
        selector(1)->setCurrentIndex(1);
        QCOMPARE(f.child<QComboBox>("comboBox_plant_statu")->currentText(), QString("启用"));
        // A missing id reads as 0; a repeated id keeps the later plan.
        QCOMPARE(f.session()->plans().keys(), (QList<int>{0, 1, 4}));
        QCOMPARE(f.session()->plans().value(4).value("name").toString(), QString("重复"));
    }
};

// QTEST_MAIN brings up the application object that widgets need before the first test opens a
// window.
QTEST_MAIN(TestPlans)
#include "tst_plans.moc"
