// The device settings page through the window, against the device simulator.
#include "devicecfg/settingspage.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

// Drives the device settings page as a user would and checks the effect in four places: the
// requests that reach the simulator, the session, the ini files and the prompts. Tests set fields
// found by object name, click a button, then wait for a request or a prompt. They share one
// fixture, whose simulator stays up for the whole run, while a window lasts for one test or data
// row. Exact request counts and prompt lists rely on the reset before each test, and tests that
// look only at a later step clear the prompts first. What the device answers is set before the
// click that asks for it.
class TestSettings : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.33"};

    // Looks at the latest request to the path only, and returns the first part with that field
    // name. "<missing>" keeps an absent field apart from one sent empty. Callers wait for the
    // request first, because the click returns before the simulator has necessarily seen it.
    QString lastValue(const QString &path, const QString &field) const
    {
        const QJsonArray r = f.sim->requestsTo(path);
        for (const auto &p : partsOf(r.last().toObject()))
            if (p.first == field)
                return p.second;
        return "<missing>";
    }
    // Puts the canned answer in place before the click, so the request cannot meet the simulator's
    // own configuration.
    void replyToConfig(const QJsonObject &reply)
    {
        f.sim->canned("/user/get_config", QJsonDocument(reply).toJson());
        f.click("pushButton_71");
        f.waitForRequests("/user/get_config", 1);
        // The request count shows only that the simulator was asked, so the window gets a little
        // more time to handle the answer. The wait has to stay well below a second:
        // configurationReplyIsApplied reads the clock label before its first tick.
        QTest::qWait(200);
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so a simulator that did not
    // start shows up once and not as a row of timeouts.
    void initTestCase() { QVERIFY(f.sim->started()); }
    // Runs before each data row too, not only before each function.
    void init() { f.reset(); }
    // The window goes while the simulator is still there, and the next test has to open its own.
    void cleanup() { f.window.reset(); }

    // With nothing stored, the word NONE stands in for the address and even goes into the base
    // URL, which anAddressThatCannotBeStored relies on as its unchanged state.
    void firstStartHasNoAddress()
    {
        QVERIFY(f.open());
        QCOMPARE(f.page(), 3);
        QCOMPARE(f.session()->address().ip4, QString("NONE"));
        QCOMPARE(f.session()->address().route, QString("IPV4"));
        QCOMPARE(f.session()->address().baseUrl, QString("http://NONE:12080/"));
    }

    // Each row is wrong in one way. The third is a valid address but for its leading blank, so
    // this field is not trimmed before the check, unlike the host field in
    // settingsAreSentOnlyWhenValid.
    void badAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("component above 255") << "192.168.1.300";
        QTest::newRow("three parts") << "192.168.1";
        QTest::newRow("blank in front") << " 192.168.1.3";
        QTest::newRow("empty") << "";
    }
    void badAddressesAreRefused()
    {
        QFETCH(QString, text);
        QVERIFY(f.openWithDevice());
        // Drops whatever opening the window may have prompted, so that the count below belongs to
        // the click alone.
        f.prompts.shown.clear();
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(text);
        f.click("pushButton_lm_sv_ip");
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].title, QString("警告"));
        QCOMPARE(f.prompts.shown[0].text, QString("设备IP地址 填写不正正确~！"));
        QCOMPARE(f.session()->address().baseUrl, "http://" + f.address + ":12080/");
        // The session and the stored file are checked apart, as a refusal has to leave the old
        // address in both.
        QCOMPARE(QSettings("ip_sv.ini", QSettings::IniFormat).value("Settings/IPV4").toString(),
                 f.address);
    }

    // Starts without a stored address, so everything after the click comes from the saved one.
    void savingAnAddressTakesEffectAtOnce()
    {
        QVERIFY(f.open());
        f.prompts.shown.clear();
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(f.address);
        f.click("pushButton_lm_sv_ip");
        QCOMPARE(f.prompts.texts(), QStringList{"保存成功"});
        QCOMPARE(f.prompts.shown[0].title, QString("info"));
        QCOMPARE(f.session()->address().baseUrl, "http://" + f.address + ":12080/");
        QCOMPARE(f.session()->address().ip4, f.address);
        // A request that arrives at the simulator proves that the network side uses the new
        // address too, and not only the text held by the session.
        f.click("pushButton_getfangan");
        QVERIFY(f.waitForRequests("/user/list_plant", 1));
    }

    // Another address is another device: nothing the window knew of the first one is kept.
    void anotherAddressIsAnotherDevice()
    {
        QVERIFY(f.openWithDevice());
        f.click("pushButton_71");
        // The first session must know something before the change, or the empty firmware version
        // checked afterwards would prove nothing.
        QTRY_VERIFY(f.session()->firmwareVersion().has_value());
        // A QPointer turns null when its object is destroyed, so it can be asked about the old
        // session after the window has let go of it.
        const QPointer<DeviceSession> first = f.session();
        f.child<QLineEdit>("lineEdit_lm_ip")->setText("127.0.0.254");
        f.click("pushButton_lm_sv_ip");
        QVERIFY(f.session() != first);
        QCOMPARE(f.session()->address().baseUrl, QString("http://127.0.0.254:12080/"));
        QVERIFY(!f.session()->firmwareVersion());
        QVERIFY(!f.session()->clock().isValid());
        // Polled and not checked at once, which leaves room for a deletion that happens only when
        // the event loop runs.
        QTRY_VERIFY(!first);
    }

    // Walks through the three routes in one window, with one restart in between. Choosing a route
    // and saving an address are separate steps with separate buttons, and the base URL follows the
    // second one.
    void routesBuildTheirAddress()
    {
        // Stored before the window opens, because the addresses are read at the start.
        f.storeSetting("ip_sv.ini", "Settings/IPV4", f.address);
        f.storeSetting("ip_sv.ini", "Settings/IPV6", "::1");
        QVERIFY(f.open());
        auto *route = f.child<QComboBox>("comboBox_route_config");
        route->setCurrentIndex(1);
        f.click("pushButton_lm_sv_ip_sw");
        QCOMPARE(f.session()->address().route, QString("IPV6"));
        QCOMPARE(QSettings("ip_sw.ini", QSettings::IniFormat).value("Settings/sw").toString(),
                 QString("IPV6"));
        // The new route takes effect at the next start, or when its address is saved.
        QCOMPARE(f.session()->address().baseUrl, "http://" + f.address + ":12080/");
        f.child<QLineEdit>("lineEdit_lm_ip_v6")->setText("::2");
        f.click("pushButton_lm_sv_ip6");
        QCOMPARE(f.session()->address().baseUrl, QString("http://[::2]:12080/"));
        QCOMPARE(QSettings("ip_sv.ini", QSettings::IniFormat).value("Settings/IPV6").toString(),
                 QString("::2"));
        f.child<QLineEdit>("lineEdit_lm_ip_v6")->setText("not-an-address");
        f.click("pushButton_lm_sv_ip6");
        // Only the last prompt is compared, as the saves before it may have left their own.
        QCOMPARE(f.prompts.texts().last(), QString("设备IP地址 填写不正正确~！"));
        // The old window is destroyed before the next one opens, which makes this a restart: the
        // route and "::2" can then come only from the files.
        f.window.reset();
        QVERIFY(f.open());
        QCOMPARE(f.child<QComboBox>("comboBox_route_config")->currentIndex(), 1);
        QCOMPARE(f.session()->address().baseUrl, QString("http://[::2]:12080/"));
        // The Global address: a host name or an address literal.
        f.child<QComboBox>("comboBox_route_config")->setCurrentIndex(2);
        f.click("pushButton_lm_sv_ip_sw");
        // A host name goes into the URL as it is, without the brackets of the IPv6 route.
        f.child<QLineEdit>("lineEdit_lm_ddns")->setText("player.example.org");
        f.click("pushButton_lm_sv_ipdns");
        QCOMPARE(f.session()->address().baseUrl, QString("http://player.example.org:12080/"));
    }

    // The rows come in pairs around the limits: port "8" is held back and "80" is sent, and a
    // five-character host or address is held back while a longer one goes out.
    void settingsAreSentOnlyWhenValid_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sent"); // "" = not sent
        QTest::newRow("port 8") << "lineEdit_lm_ip_fuwuduankou"
                                << "8"
                                << "pushButton_lm_PortIP"
                                << "/user/save_fuwuport"
                                << "";
        QTest::newRow("port 80") << "lineEdit_lm_ip_fuwuduankou"
                                 << "80"
                                 << "pushButton_lm_PortIP"
                                 << "/user/save_fuwuport"
                                 << "80";
        QTest::newRow("short host") << "lineEdit_lm_ip_fuwuyuming"
                                    << "a.b.c"
                                    << "pushButton_lm_FuwuIP"
                                    << "/user/save_fuwuip"
                                    << "";
        // Blanks inside the text are removed as well as those around it: " relay .example.org " is
        // sent as "relay.example.org".
        QTest::newRow("host without blanks") << "lineEdit_lm_ip_fuwuyuming"
                                             << " relay .example.org "
                                             << "pushButton_lm_FuwuIP"
                                             << "/user/save_fuwuip"
                                             << "relay.example.org";
        QTest::newRow("short cdn") << "lineEdit_lm_ip_localcdn"
                                   << "cdn.x"
                                   << "pushButton_src"
                                   << "/user/save_localcdn"
                                   << "";
        QTest::newRow("cdn") << "lineEdit_lm_ip_localcdn"
                             << " http://cdn.example.org "
                             << "pushButton_src"
                             << "/user/save_localcdn"
                             << "http://cdn.example.org";
        QTest::newRow("upstream") << "lineEdit_lm_ip_upstreamcdn"
                                  << "rtmp://up.example.org/a"
                                  << "pushButton_upsrc"
                                  << "/user/save_upstreamcdn"
                                  << "rtmp://up.example.org/a";
        // Text beyond Latin-1 reaches the device whole.
        QTest::newRow("chinese in a stream address") << "lineEdit_lm_ip_localcdn"
                                                     << "rtmp://live.example.org/直播/1班"
                                                     << "pushButton_src"
                                                     << "/user/save_localcdn"
                                                     << "rtmp://live.example.org/直播/1班";
        // Full-width letters and dots are sent as typed; they are not turned into their ASCII
        // forms.
        QTest::newRow("full-width host") << "lineEdit_lm_ip_fuwuyuming"
                                         << "ｒｅｌａｙ．ｅｘａｍｐｌｅ．ｏｒｇ"
                                         << "pushButton_lm_FuwuIP"
                                         << "/user/save_fuwuip"
                                         << "ｒｅｌａｙ．ｅｘａｍｐｌｅ．ｏｒｇ";
    }
    // One body serves both outcomes. An empty "sent" means that the click must cause neither a
    // request nor a prompt; otherwise the request, its value and the confirmation are checked in
    // the order in which they come about.
    void settingsAreSentOnlyWhenValid()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QString, sent);
        QVERIFY(f.openWithDevice());
        f.prompts.shown.clear();
        f.child<QLineEdit>(edit.toLatin1())->setText(text);
        f.click(button.toLatin1());
        if (sent.isEmpty()) {
            // Something that must not happen cannot be polled for, so a fixed time is given in
            // which a request would have arrived.
            QTest::qWait(300);
            QVERIFY(f.sim->requestsTo(path).isEmpty());
            QVERIFY(f.prompts.shown.isEmpty());
            return;
        }
        QVERIFY(f.waitForRequests(path, 1));
        // "/user/save_" has 11 characters, and the field is named like the rest of the path:
        // "/user/save_fuwuport" gives "fuwuport". A row with a path of another form would need its
        // own key.
        const QString key = path.mid(11);
        QCOMPARE(lastValue(path, key), sent);
        // The confirmation: a countdown box without a button.
        QTRY_COMPARE(f.prompts.texts(), QStringList{"10 秒  修改成功"});
        QCOMPARE(f.page<SettingsPage>()->countBox()->standardButtons(), QMessageBox::NoButton);
    }

    // A refusal shows the device's text and changes nothing: no countdown, no clock.
    void deviceRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("box");
        // A refusal is an ordinary reply with "res" false; the text in "info" is what the user
        // gets to see.
        const QByteArray readOnly = "{\"res\":false,\"info\":\"设备只读，无法修改\"}";
        QTest::newRow("a setting") << "/user/save_fuwuip" << readOnly << "设备只读，无法修改";
        QTest::newRow("the clock") << "/user/set_Time" << readOnly << "设备只读，无法修改";
        QTest::newRow("the zone outputs")
            << "/user/save_fenqu6" << readOnly << "设备只读，无法修改";
        // Without "info" the window falls back on a fixed text of its own, so the box is not left
        // empty.
        QTest::newRow("a setting, no reason given")
            << "/user/save_fuwuip" << QByteArray("{\"res\":false}") << "设备拒绝了这个请求";
        // The number 0 in "res" counts as a refusal just like false.
        QTest::newRow("the zone outputs, no reason given")
            << "/user/save_fenqu6" << QByteArray("{\"res\":0}") << "设备拒绝了这个请求";
    }
    // The path picks the control whose click sends that request. A path added to the data without
    // a branch here would fall into the last one and press the host button.
    void deviceRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, box);
        QVERIFY(f.openWithDevice());
        // Kept for the comparison after the reply, which must find the label untouched.
        const QString clock = f.child<QLabel>("label_timer")->text();
        f.sim->canned(path, body);
        if (path == "/user/set_Time") {
            f.click("pushButton_savetime");
        } else if (path == "/user/save_fenqu6") {
            f.click("pushButton_lm_save_fenqu");
        } else {
            f.child<QLineEdit>("lineEdit_lm_ip_fuwuyuming")->setText("relay.example.org");
            f.click("pushButton_lm_FuwuIP");
        }
        QTRY_COMPARE(f.prompts.texts(), QStringList{box});
        QCOMPARE(f.prompts.shown[0].title, QString("返回信息"));
        QVERIFY(!f.page<SettingsPage>()->countTimer()->isActive());
        QCOMPARE(f.child<QLabel>("label_timer")->text(), clock);
        // An accepted set_Time is answered with the configuration and so brings a clock; a refusal
        // brings none, and the session stays without one.
        QVERIFY(!f.session()->clock().isValid());
    }

    // Where the settings file cannot be written, saving says so and changes nothing. (The
    // tests run as root, whom a read-only folder does not stop: a folder takes the file's
    // name instead.)
    void anAddressThatCannotBeStored()
    {
        // Made after init() and before the window opens, so that both the reading at the start and
        // the later saving find a folder under this name.
        QVERIFY(QDir().mkdir("ip_sv.ini"));
        QVERIFY(f.open());
        f.prompts.shown.clear();
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(f.address);
        f.click("pushButton_lm_sv_ip");
        QCOMPARE(f.prompts.texts(),
                 QStringList{"保存失败：无法写入 ip_sv.ini（文件夹是否只读？），设置未改变"});
        QCOMPARE(f.prompts.shown[0].title, QString("警告"));
        QCOMPARE(f.session()->address().baseUrl, QString("http://NONE:12080/"));
        QTest::qWait(300);
        // Counts requests to all paths: as long as the address is unchanged, nothing may reach the
        // simulator.
        QCOMPARE(f.sim->requests().size(), 0);
    }

    // The value sent is the state after the click: "1" for the first click and "0" for the second.
    // This holds only from an unchecked box, hence the check before it.
    void checkBoxesSendTheirNewState()
    {
        QVERIFY(f.openWithDevice());
        auto *box = f.child<QCheckBox>("checkBox_isfenqu");
        QVERIFY(!box->isChecked());
        f.click("checkBox_isfenqu");
        QVERIFY(f.waitForRequests("/user/save_isfenqu", 1));
        QCOMPARE(lastValue("/user/save_isfenqu", "isfenqu"), QString("1"));
        f.click("checkBox_isfenqu");
        // Requests add up during a test, so the second click is awaited as a count of 2.
        QVERIFY(f.waitForRequests("/user/save_isfenqu", 2));
        QCOMPARE(lastValue("/user/save_isfenqu", "isfenqu"), QString("0"));
        QCOMPARE(f.sim->state().value("config").toObject().value("isfenqu").toString(),
                 QString("0"));
    }

    // The leftmost character belongs to zone 1 and the rightmost to zone 6, so zones 1 and 6 give
    // "100001".
    void zoneMask_data()
    {
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<QString>("mask");
        QTest::newRow("none") << QList<int>{} << "000000";
        QTest::newRow("zone 2") << QList<int>{2} << "010000";
        QTest::newRow("zones 1 and 6") << QList<int>{1, 6} << "100001";
    }
    void zoneMask()
    {
        QFETCH(QList<int>, checked);
        QFETCH(QString, mask);
        QVERIFY(f.openWithDevice());
        // The boxes for zones 1 to 6 are named checkBox_Q25 to checkBox_Q30. Each is set either
        // way, so the mask does not depend on what the device's configuration left in them.
        for (int i = 1; i <= 6; ++i)
            f.child<QCheckBox>(QString("checkBox_Q%1").arg(24 + i).toLatin1())
                ->setChecked(checked.contains(i));
        f.click("pushButton_lm_save_fenqu");
        QVERIFY(f.waitForRequests("/user/save_fenqu6", 1));
        QCOMPARE(lastValue("/user/save_fenqu6", "fenqu6"), mask);
        QTRY_COMPARE(f.prompts.texts(), QStringList{"分区输出已保存"});
    }

    void configurationReplyIsApplied()
    {
        QVERIFY(f.openWithDevice());
        // Numbers and flags travel as text here. The members cover filled, empty, short and
        // wrongly typed values, and the local CDN address is left out on purpose, as its "kept"
        // text below shows.
        const QJsonObject reply{
            {"IP", "relay.example.org"},
            {"PORT", 9000}, // not a string: reads as empty text
            {"sn", "SN-42"},
            {"isautoconnect", "1"},
            {"isopenws", "0"},
            {"vs_code", "17"},
            {"label_statu_mp3", ""},
            {"label_autoconnect_statu", "连接成功"},
            {"pushButton_listenws", "true"},
            {"pushButton_listentcp", "false"},
            {"ipv6Link", ""},
            {"time", "2024-01-02 03:04:05 CST"},
            {"vol", "64"},
            {"fenqu6", "1"},
        };
        // Marks the widgets before the reply, to tell what is left alone from what is overwritten.
        // An empty status or IPv6 link keeps the old text, and so does a missing member, but a
        // member of the wrong type empties its field.
        f.child<QLabel>("label_statu_mp3")->setText("before");
        f.child<QLineEdit>("lineEdit_lm_ip_v6")->setText("fe80::9");
        f.child<QLineEdit>("lineEdit_lm_ip_localcdn")->setText("kept");
        replyToConfig(reply);
        QCOMPARE(f.child<QLineEdit>("lineEdit_lm_ip_fuwuyuming")->text(),
                 QString("relay.example.org"));
        QCOMPARE(f.child<QLineEdit>("lineEdit_lm_ip_fuwuduankou")->text(), QString());
        QCOMPARE(f.child<QLineEdit>("lineEdit_lm_ip_sn")->text(), QString("SN-42"));
        QCOMPARE(f.child<QLineEdit>("lineEdit_lm_ip_localcdn")->text(), QString("kept"));
        QVERIFY(f.child<QCheckBox>("checkBox_isautoconnect")->isChecked());
        QVERIFY(!f.child<QCheckBox>("checkBox_isopenws")->isChecked());
        QCOMPARE(f.session()->firmwareVersion(), 17);
        QCOMPARE(f.child<QLabel>("label_statu_mp3")->text(), QString("before"));
        QCOMPARE(f.child<QLabel>("label_autoconnect_statu")->text(), QString("连接成功"));
        QVERIFY(f.child<QPushButton>("pushButton_connect")->isChecked());
        QVERIFY(f.child<QPushButton>("pushButton_listenws")->isChecked());
        QVERIFY(!f.child<QPushButton>("pushButton_listentcp")->isChecked());
        QCOMPARE(f.child<QLineEdit>("lineEdit_lm_ip_v6")->text(), QString("fe80::9"));
        // The slider position is not the number sent: the text "64" gives 1, while a volume that
        // is not text gives 63 in configurationMembersOfWrongTypes.
        QCOMPARE(f.child<QSlider>("horizontalSlider_vol")->value(), 1);
        // A mask shorter than six characters is read from the left and the rest counts as off, so
        // "1" checks the first zone alone.
        QVERIFY(f.child<QCheckBox>("checkBox_Q25")->isChecked());
        for (int i = 26; i <= 30; ++i)
            QVERIFY(!f.child<QCheckBox>(QString("checkBox_Q%1").arg(i).toLatin1())->isChecked());
        // At first the label repeats the device's text, zone name included; from the first tick on
        // it shows the window's own format without the zone.
        QCOMPARE(f.child<QLabel>("label_timer")->text(), QString("2024-01-02 03:04:05 CST"));
        QCOMPARE(f.session()->clock(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        // The clock ticks on; "编辑" stops the edit field from following it.
        QTRY_COMPARE(f.child<QLabel>("label_timer")->text(), QString("2024-01-02 03:04:06"));
        QCOMPARE(f.child<QDateTimeEdit>("dateTimeEdit")->dateTime(),
                 QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)));
        // Has to happen within the second after the tick just seen. The label then moves on to :07
        // while the edit field stays at :06.
        f.child<QCheckBox>("checkBox_isedite")->setChecked(true);
        QTRY_COMPARE(f.child<QLabel>("label_timer")->text(), QString("2024-01-02 03:04:07"));
        QCOMPARE(f.child<QDateTimeEdit>("dateTimeEdit")->dateTime(),
                 QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)));
    }

    // Each member has a type or text that its reader does not expect. The reply must be taken in
    // without a prompt, each value falling back as if it were empty.
    void configurationMembersOfWrongTypes()
    {
        QVERIFY(f.openWithDevice());
        // A starting position other than the expected 63, so that the slider is seen to move.
        f.child<QSlider>("horizontalSlider_vol")->setValue(30);
        replyToConfig({{"IP", QJsonArray{1}},
                       {"isautoconnect", 1},
                       {"time", 12},
                       {"vol", 70},
                       {"fenqu6", QJsonObject{}},
                       {"vs_code", "abc"}});
        QCOMPARE(f.child<QLineEdit>("lineEdit_lm_ip_fuwuyuming")->text(), QString());
        QVERIFY(!f.child<QCheckBox>("checkBox_isautoconnect")->isChecked());
        QCOMPARE(f.child<QSlider>("horizontalSlider_vol")->value(), 63);
        QVERIFY(!f.session()->clock().isValid());
        // Accepts both no version at all and version 0, since "abc" holds no number.
        QCOMPARE(f.session()->firmwareVersion().value_or(0), 0);
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // Both buttons send the same request: one takes the time from the edit field, the other from
    // this computer.
    void deviceClockIsSetAndSynchronised()
    {
        QVERIFY(f.openWithDevice());
        f.child<QDateTimeEdit>("dateTimeEdit")
            ->setDateTime(QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9)));
        f.click("pushButton_savetime");
        QVERIFY(f.waitForRequests("/user/set_Time", 1));
        QCOMPARE(lastValue("/user/set_Time", "value"), QString("2030-05-06 07:08:09"));
        // The reply is the configuration, with the device's new time.
        QTRY_VERIFY(f.child<QLabel>("label_timer")->text().startsWith("2030-05-06 07:08"));
        // Taken before the click, and the text sent carries whole seconds only, so a difference of
        // up to two seconds is accepted.
        const QDateTime before = QDateTime::currentDateTime();
        f.click("pushButton_sync_tm");
        QVERIFY(f.waitForRequests("/user/set_Time", 2));
        const QDateTime sent =
            QDateTime::fromString(lastValue("/user/set_Time", "value"), "yyyy-MM-dd HH:mm:ss");
        QVERIFY(qAbs(before.secsTo(sent)) <= 2);
    }

    // Steps the countdown by calling timerOut() directly, which makes every text checkable without
    // waiting ten seconds.
    void savedCountdownOffersOkOnlyAtZero()
    {
        QVERIFY(f.openWithDevice());
        f.click("checkBox_isgfdyuan");
        QTRY_COMPARE(f.prompts.texts(), QStringList{"10 秒  修改成功"});
        QMessageBox *box = f.page<SettingsPage>()->countBox();
        f.page<SettingsPage>()->countTimer()->stop(); // ticks by hand from here
        // Starts from the current count and not from a fixed 9, because the real timer may have
        // ticked before it was stopped. With 10 left, the first call must show "9 秒", and the loop
        // ends at 1, still without a button.
        for (int left = f.page<SettingsPage>()->countDown() - 1; left >= 1; --left) {
            f.page<SettingsPage>()->timerOut();
            QCOMPARE(box->text(), QString("%1 秒  修改成功").arg(left));
            QCOMPARE(box->standardButtons(), QMessageBox::NoButton);
        }
        f.page<SettingsPage>()->timerOut();
        QCOMPARE(box->text(), QString("0 秒  修改成功"));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);

        // A second confirmation while the box is on screen restarts it; no second box.
        box->show();
        f.prompts.shown.clear();
        f.click("checkBox_isgfdyuan");
        QVERIFY(f.waitForRequests("/user/save_isgfdyuan", 2));
        QTRY_VERIFY(f.page<SettingsPage>()->countDown() > 0); // it was 0, and stopped
        // An upper bound and not exactly 10, as the restarted timer may already have ticked.
        QVERIFY(f.page<SettingsPage>()->countDown() <= 10);
        QVERIFY(f.page<SettingsPage>()->countTimer()->isActive());
        QCOMPARE(box->standardButtons(), QMessageBox::NoButton);
        QVERIFY(f.prompts.shown.isEmpty());
        box->hide();
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output is included right below;
// without it the program would not link.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
