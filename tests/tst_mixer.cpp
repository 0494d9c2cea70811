// The mixer page and the firmware update, through the window against the device simulator;
// and the dump scan on its own.
#include "devicecfg/firmwareupdate.h"
#include "devicecfg/mixerscan.h"
#include "devicecfg/settingsfiles.h"
#include "devicecfg/settingspage.h"
#include "listsigning.h"
#include "support/signers.h"
#include "support/windowfixture.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSlider>
#include <QtTest>

namespace
{

// numid -> (widget, maximum, apply button); switches and the route have maximum 1.
const QList<std::tuple<int, const char *, int, const char *>> controls = {
    {25, "comboBox__hproute", 1, "pushButton__cHeadphone_Source_Playback_Route"},
    {3, "comboBox___hp_sw", 1, "pushButton__cHeadphone_Playback_Switch"},
    {13, "comboBox___cADC_Mixer_Left_FM_In_Capture_Switch", 1,
     "pushButton__cADC_Mixer_Left_FM_In_Capture_Switch"},
    {12, "comboBox__cADC_Mixer_Right_FM_In_Capture_Switch", 1,
     "pushButton__cADC_Mixer_Right_FM_In_Capture_Switch"},
    {11, "comboBox__cADC_Mixer_Line_In_Capture_Switch", 1,
     "pushButton__cADC_Mixer_Line_In_Capture_Switch"},
    {14, "comboBox__cADC_Mixer_Mic_Capture_Switch", 1, "pushButton__cADC_Mixer_Mic_Capture_Switch"},
    {10, "comboBox__cADC_Mixer_Left_Out_Capture_Switch", 1,
     "pushButton__cADC_Mixer_Left_Out_Capture_Switch"},
    {9, "comboBox__cADC_Mixer_Right_Out_Capture_Switch", 1,
     "pushButton__cADC_Mixer_Right_Out_Capture_Switch"},
    {17, "comboBox__cLeft_Mixer_FM_In_Playback_Switch", 1,
     "pushButton__cLeft_Mixer_FM_In_Playback_Switch"},
    {16, "comboBox__cLeft_Mixer_Left_DAC_Playback_Switch", 1,
     "pushButton__cLeft_Mixer_Left_DAC_Playback_Switch"},
    {18, "comboBox__cLeft_Mixer_Line_In_Playback_Switch", 1,
     "pushButton__cLeft_Mixer_Line_In_Playback_Switch"},
    {19, "comboBox__cLeft_Mixer_Mic_In_Playback_Switch", 1,
     "pushButton__cLeft_Mixer_Mic_In_Playback_Switch"},
    {15, "comboBox__cLeft_Mixer_Right_DAC_Playback_Switch", 1,
     "pushButton__cLeft_Mixer_Right_DAC_Playback_Switch"},
    {22, "comboBox__cRight_Mixer_FM_In_Playback_Switch", 1,
     "pushButton__cRight_Mixer_FM_In_Playback_Switch"},
    {20, "comboBox__cRight_Mixer_Left_DAC_Playback_Switch", 1,
     "pushButton__cRight_Mixer_Left_DAC_Playback_Switch"},
    {23, "comboBox__cRight_Mixer_Line_In_Playback_Switch", 1,
     "pushButton__cRight_Mixer_Line_In_Playback_Switch"},
    {24, "comboBox__cRight_Mixer_Mic_In_Playback_Switch", 1,
     "pushButton__cRight_Mixer_Mic_In_Playback_Switch"},
    {21, "comboBox__cRight_Mixer_Right_DAC_Playback_Switch", 1,
     "pushButton__cRight_Mixer_Right_DAC_Playback_Switch"},
    {7, "horizontalSlider__cMic_Boost_Volume", 7, "pushButton__cMic_Boost_Volume"},
    {8, "horizontalSlider__cADC_Capture_Volume", 7, "pushButton__cADC_Capture_Volume"},
    {6, "horizontalSlider__cMic_In_Playback_Volume", 7, "pushButton__cMic_In_Playback_Volume"},
    {1, "horizontalSlider__cDAC_Playback_Volume", 63, "pushButton__cDAC_Playback_Volume"},
    {4, "horizontalSlider__cLine_In_Playback_Volume", 7, "pushButton__cLine_In_Playback_Volume"},
    {5, "horizontalSlider__cFM_In_Playback_Volume", 7, "pushButton__cFM_In_Playback_Volume"},
    {2, "horizontalSlider__cHeadphone_Playback_Volume", 63,
     "pushButton__cHeadphone_Playback_Volume"},
};

// Appends 600 newlines so that a block a few lines long gets past the length below which
// scanMixerDump reports tooShort; scanRules shows 500 bytes to be too few. Newlines suit as filler
// because the token rules drop line breaks, so the padding adds no token to the last block.
QString padded(const QString &block)
{
    return block + QString(600, QLatin1Char('\n'));
}

} // namespace

// Drives the mixer page and the firmware check by clicking the window's own buttons, then compares
// the widgets, the message boxes and the requests the simulator recorded. The controls table above
// is the reference for the tests that cover the whole mixer: a control added to the page needs a
// row there to be covered. The fixture is shared by the tests, while init and cleanup give each
// test function and data row a window of its own.
class TestMixer : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.37"};

    // Current value of a control, whichever kind of widget holds it. The lookup as a combo box
    // must come back null for a slider's name; that is what selects the second branch.
    int shown(const char *widget) const
    {
        if (auto *box = f.child<QComboBox>(widget))
            return box->currentIndex();
        return f.child<QSlider>(widget)->value();
    }
    // Presses the read button and waits until one more box than before is up. The box marks the
    // end of the read, so callers may look at the widgets straight afterwards. Counting from the
    // present number lets a test read more than once. A failed QTRY_COMPARE returns from this
    // helper and not from the calling test.
    void readMixer()
    {
        const int before = f.prompts.shown.size();
        f.click("pushButton_27");
        QTRY_COMPARE(f.prompts.shown.size(), before + 1);
    }
    // Name and value pairs of the newest request to the path, in the order sent. There must be
    // such a request already, so callers wait with waitForRequests first.
    QList<QPair<QString, QString>> lastParts(const QString &path) const
    {
        return partsOf(f.sim->requestsTo(path).last().toObject());
    }

private slots:
    // A failure here makes Qt Test skip the remaining functions, which could do nothing without
    // the simulator.
    void initTestCase() { QVERIFY(f.sim->started()); }
    void init()
    {
        // The device state and the update server are set before the window opens, so nothing the
        // window does on opening can meet the values of the test before. The device's version is
        // 5, sent as text; the firmware lists below are chosen around that number.
        f.reset();
        f.sim->setState({{"config", QJsonObject{{"vs_code", "5"}}}});
        // The simulator plays the update server too, which lets the tests count list requests and
        // update orders in one place. Setting it here also undoes the other server that
        // firmwareServerUnreachable chooses.
        setUpdateServer("http://" + f.address + ":12080");
        QVERIFY(f.openWithDevice());
    }
    // Runs after a failed test as well, so a window left half way through an exchange does not
    // live on into the next test.
    void cleanup() { f.window.reset(); }

    void tokens_data()
    {
        // Tokens are counted from 0 and parted by single blanks: in "a b 42" token 2 is 42. The
        // column present is the expected return value, which tells a token that reads 0 from one
        // that is not there.
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << "a b 42" << 2 << true << 42;
        // The break is removed and not turned into a blank: "a\nb 7\n" becomes "ab 7", so 7 is
        // token 1 and not token 2.
        QTest::newRow("line breaks removed") << "a\nb 7\n" << 1 << true << 7;
        // "a  9" splits into "a", an empty token and "9". Runs of blanks therefore shift the
        // positions, and the indentation of a dump counts when a token number is chosen.
        QTest::newRow("two blanks give an empty token") << "a  9" << 2 << true << 9;
        QTest::newRow("empty token reads 0") << "a  9" << 1 << true << 0;
        QTest::newRow("not a number") << "a [50%]" << 1 << true << 0;
        QTest::newRow("negative") << "a -3" << 1 << true << -3;
        QTest::newRow("beyond the end") << "a b" << 5 << false << 0;
    }
    void tokens()
    {
        QFETCH(QString, block);
        QFETCH(int, n);
        QFETCH(bool, present);
        QFETCH(int, value);
        // No row expects -99, so a call that returns true without writing the value fails the
        // comparison below.
        int read = -99;
        QCOMPARE(mixerToken(block, n, read), present);
        if (present)
            QCOMPARE(read, value);
    }

    void scanRules()
    {
        QVERIFY(scanMixerDump(QByteArray(500, 'x')).tooShort);
        // Item0 names the second of the two items, 'Mixer', and the reading expected below is the
        // index 1.
        const QString route =
            "Simple mixer control 'Headphone Source',0\n  Items: 'DAC' 'Mixer'\n  Item0: 'Mixer'\n";
        // The channels differ on purpose: left is off and right is on, and the switch is expected
        // to read 1.
        const QString sw = "Simple mixer control 'Left Mixer Mic In',0\n  Front Left: Playback "
                           "[off]\n  Front Right: Playback [on]\n";
        const QString unknown = "Simple mixer control 'Speaker',0\n  Mono: Playback [on]\n";
        // A control that is known but whose block ends early. It must yield no reading at all; a 0
        // here would move the DAC slider.
        const QString shortDac = "Simple mixer control 'DAC',0\n  Mono: 5\n";
        // The break after ",0" vanishes, then 18 blanks make 17 empty tokens, which puts -4 at
        // token 22 when "Simple" is token 0. The expected -4 shows that the scan passes a negative
        // number on without clamping it.
        const QString odd =
            "Simple mixer control 'FM In',0\n" + QString(18, QLatin1Char(' ')) + "-4";
        // The odd block goes last so that the padding follows its number directly. The blocks
        // without a reading stand between good ones, which shows that they do not stop the scan.
        const QByteArray dump = padded(route + unknown + sw + shortDac + odd).toLatin1();
        const MixerScan scan = scanMixerDump(dump);
        QVERIFY(!scan.tooShort);
        // Readings come in the order of the blocks in the dump. Speaker and the short DAC block
        // leave no entry.
        QCOMPARE(scan.readings,
                 (QList<QPair<QString, int>>{{"comboBox__hproute", 1},
                                             {"comboBox__cLeft_Mixer_Mic_In_Playback_Switch", 1},
                                             {"horizontalSlider__cFM_In_Playback_Volume", -4}}));
        // A NUL ends the dump.
        const QByteArray cut = padded(unknown).toLatin1() + QByteArray(1, '\0') + route.toLatin1();
        // The part before the NUL is padded, so the empty result does not come from a dump that is
        // too short. The route block after the NUL would give a reading if the scan went on.
        QVERIFY(scanMixerDump(cut).readings.isEmpty());
        // Megabytes of "Simple" are only many empty blocks.
        QVERIFY(scanMixerDump(QByteArray("Simple").repeated(400000)).readings.isEmpty());
    }

    // Twice, the second time with every switch turned over, so widgets that swapped
    // controls of the same value cannot pass.
    void readingSetsEveryWidget()
    {
        // Switches get (numid + pass) % 2, so numid 25 is 1 in the first pass and 0 in the second.
        // Sliders get (numid * 5 + pass) % (maximum + 1), which stays in range: numids 4 to 8 with
        // maximum 7 give 4, 1, 6, 3 and 0 at first, so no two of them can be mixed up.
        for (int pass = 0; pass < 2; ++pass) {
            QJsonObject mixer;
            for (const auto &c : controls) // a value of its own for every control
                mixer.insert(QString::number(std::get<0>(c)),
                             std::get<2>(c) == 1
                                 ? (std::get<0>(c) + pass) % 2
                                 : (std::get<0>(c) * 5 + pass) % (std::get<2>(c) + 1));
            f.sim->setState({{"mixer", mixer}});
            readMixer();
            // The boxes of both passes pile up in the list, hence last().
            QCOMPARE(f.prompts.texts().last(), QString("Geting Success~ ^_^"));
            QCOMPARE(f.prompts.shown.last().title, QString("info"));
            for (const auto &c : controls)
                QCOMPARE(shown(std::get<1>(c)),
                         mixer.value(QString::number(std::get<0>(c))).toInt());
        }
    }

    // Every apply button sends its own control with its own widget's value.
    void everyApplyButtonSendsItsControl()
    {
        // The widgets are all set before the first button is pressed. A button that reads a
        // neighbour's slider then sends a wrong number: numids 4 to 8 hold 4, 7, 2, 5 and 0.
        for (const auto &c : controls) {
            const int value = std::get<2>(c) == 1 ? std::get<0>(c) % 2
                                                  : (std::get<0>(c) * 3) % (std::get<2>(c) + 1);
            if (auto *box = f.child<QComboBox>(std::get<1>(c)))
                box->setCurrentIndex(value);
            else
                f.child<QSlider>(std::get<1>(c))->setValue(value);
        }
        int sent = 0;
        for (const auto &c : controls) {
            f.click(std::get<3>(c));
            // Waiting for the running total makes sure that the request examined below belongs to
            // this click and not to the one before.
            QVERIFY2(f.waitForRequests("/user/set_amixer", ++sent), std::get<3>(c));
            // Worked out again from the table and not read from the widget, so a widget that
            // refused or clamped the value is noticed too.
            const int value = std::get<2>(c) == 1 ? std::get<0>(c) % 2
                                                  : (std::get<0>(c) * 3) % (std::get<2>(c) + 1);
            QCOMPARE(lastParts("/user/set_amixer"),
                     (QList<QPair<QString, QString>>{{"numid", QString::number(std::get<0>(c))},
                                                     {"value", QString::number(value)}}));
        }
    }

    void applyingAControlAndReadingAgain()
    {
        f.click("pushButton_save_vol"); // the settings page's gain: control 1 too
        QVERIFY(f.waitForRequests("/user/set_amixer", 1));
        // Just the control number is compared; the value depends on the settings page's own gain
        // widget.
        QCOMPARE(lastParts("/user/set_amixer")[0].second, QString("1"));
        f.child<QSlider>("horizontalSlider__cDAC_Playback_Volume")->setValue(33);
        f.click("pushButton__cDAC_Playback_Volume");
        QVERIFY(f.waitForRequests("/user/set_amixer", 2));
        QCOMPARE(lastParts("/user/set_amixer"),
                 (QList<QPair<QString, QString>>{{"numid", "1"}, {"value", "33"}}));
        f.child<QComboBox>("comboBox__hproute")->setCurrentIndex(1);
        f.click("pushButton__cHeadphone_Source_Playback_Route");
        QVERIFY(f.waitForRequests("/user/set_amixer", 3));
        QCOMPARE(lastParts("/user/set_amixer"),
                 (QList<QPair<QString, QString>>{{"numid", "25"}, {"value", "1"}}));
        // Gives a late box time to appear before its absence is checked.
        QTest::qWait(200);
        QVERIFY(f.prompts.shown.isEmpty()); // code 18 shows nothing
        // Moves both widgets off the values sent, so that 33 and 1 can come back only through the
        // read from the device.
        f.child<QSlider>("horizontalSlider__cDAC_Playback_Volume")->setValue(0);
        f.child<QComboBox>("comboBox__hproute")->setCurrentIndex(0);
        readMixer();
        QCOMPARE(shown("horizontalSlider__cDAC_Playback_Volume"), 33);
        QCOMPARE(shown("comboBox__hproute"), 1);
    }

    void oddDumps_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("box");
        // A dump below the minimum length ends in another box than a full read, and the 9 in it
        // must not reach the slider.
        QTest::newRow("short") << QJsonValue("Simple mixer control 'DAC',0\n  Mono: Playback 9")
                               << "Changed Success~ ^_^";
        QTest::newRow("not a string")
            << QJsonValue(QJsonArray{1, 2}) << "没有读到声卡配置：设备的回复里没有声卡数据";
        // A default QJsonValue is null, so the reply carries "data":null. It gets the same box as
        // data of the wrong type.
        QTest::newRow("missing") << QJsonValue() << "没有读到声卡配置：设备的回复里没有声卡数据";
        // About 3.3 million characters naming a control without a widget: the read counts as a
        // success although nothing changes.
        QTest::newRow("megabytes")
            << QJsonValue(QString("Simple mixer control 'Speaker',0 ").repeated(100000))
            << "Geting Success~ ^_^";
    }
    void oddDumps()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, box);
        // 12 is found in none of the replies, so finding it again at the end proves that the
        // slider was left alone.
        f.child<QSlider>("horizontalSlider__cDAC_Playback_Volume")->setValue(12);
        f.sim->canned("/user/get_amixer",
                      QJsonDocument(QJsonObject{{"res", true}, {"data", data}}).toJson());
        readMixer();
        QCOMPARE(f.prompts.texts(), QStringList{box});
        QCOMPARE(shown("horizontalSlider__cDAC_Playback_Volume"), 12);
    }

    void mixerReadRefused()
    {
        f.child<QSlider>("horizontalSlider__cDAC_Playback_Volume")->setValue(12);
        // With res false the box shows the device's own info text, and the widgets keep what they
        // had.
        f.sim->canned("/user/get_amixer", "{\"res\":false,\"info\":\"声卡忙\"}");
        readMixer();
        QCOMPARE(f.prompts.texts(), QStringList{"声卡忙"});
        QCOMPARE(shown("horizontalSlider__cDAC_Playback_Volume"), 12);
    }

    // The device's version as a number or as text; anything else is unknown, which asks
    // before updating. Never an update to an older version.
    void deviceVersionAsSent_data()
    {
        QTest::addColumn<QJsonValue>("vs_code");
        QTest::addColumn<QString>("box");
        QTest::newRow("number") << QJsonValue(9) << "固件不需要升级";
        QTest::newRow("text") << QJsonValue(" 9") << "固件不需要升级";
        QTest::newRow("unreadable")
            << QJsonValue("v9") << "设备固件版本未知，请先刷新设备信息后再检查升级";
        QTest::newRow("fraction") << QJsonValue(9.5)
                                  << "设备固件版本未知，请先刷新设备信息后再检查升级";
    }
    void deviceVersionAsSent()
    {
        QFETCH(QJsonValue, vs_code);
        QFETCH(QString, box);
        // Replaces the version 5 from init before the settings are read.
        f.sim->setState({{"config", QJsonObject{{"vs_code", vs_code}}}});
        f.click("pushButton_71");
        // Waits for the serial number and not for firmwareVersion(), which has no value to wait
        // for in the rows where the version is unreadable.
        QTRY_VERIFY(f.child<QLineEdit>("lineEdit_lm_ip_sn")->text().startsWith("LV-SIM"));
        // The server offers 6. Against a device at 9 that is older, so the readable rows must end
        // without an update.
        f.sim->canned("/getvs/zivedudezuz.php",
                      "{\"res\":true,\"vs\":6,\"updateary\":[{\"url\":\"http://h/fw|B\"}]}");
        f.click("pushButton_update");
        QTRY_COMPARE(f.prompts.texts(), QStringList{box});
        // An order sent after the box would otherwise go unseen.
        QTest::qWait(200);
        QVERIFY(f.sim->requestsTo("/user/update_self").isEmpty());
    }

    // A refused update order is no success: the device's text, and its version as it was.
    void firmwareOrderRefused()
    {
        const QByteArray list =
            "{\"res\":true,\"vs\":6,\"updateary\":[{\"url\":\"http://h/fw|B\"}]}";
        f.click("pushButton_71");
        QTRY_VERIFY(f.session()->firmwareVersion().has_value());
        f.sim->canned("/getvs/zivedudezuz.php", list);
        f.sim->canned("/user/update_self", "{\"res\":false,\"info\":\"存储空间不足\"}");
        f.click("pushButton_update");
        QTRY_COMPARE(f.prompts.texts(), (QStringList{"发现新版本", "存储空间不足"}));
        // The new number may be taken over only once the device has accepted the order. Were it 6
        // here, the next check would find nothing newer and the update could not be tried again.
        QCOMPARE(f.session()->firmwareVersion(), 5);
        // The next check offers the update again; a second press meanwhile sends nothing more.
        f.sim->canned("/getvs/zivedudezuz.php", list);
        f.click("pushButton_update");
        f.click("pushButton_update");
        // Two boxes from each of the two checks; a third check started by the extra press would
        // add more.
        QTRY_COMPARE(f.prompts.texts().size(), 4);
        QCOMPARE(f.prompts.texts()[2], QString("发现新版本"));
        QTest::qWait(300);
        QCOMPARE(f.sim->requestsTo("/getvs/zivedudezuz.php").size(), 2);
        QCOMPARE(f.sim->requestsTo("/user/update_self").size(), 2);
    }

    void firmware_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("md5"); // "" = no command sent
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("vs");
        QTest::newRow("same version")
            << QByteArray("{\"res\":true,\"vs\":5,\"updateary\":[{\"url\":\"A|B\"}]}")
            << QStringList{"固件不需要升级"} << ""
            << "" << 0;
        QTest::newRow("one newer")
            << QByteArray("{\"res\":true,\"vs\":6,\"updateary\":[{\"url\":\"http://h/fw|B\"}]}")
            << QStringList{"发现新版本",
                           "OK，稍等设备正在重新加载系统...Device Restarting,Please Wait...."}
            << "B"
            << "http://h/fw" << 6;
        // "A||B" has an empty second part, which is sent as an empty md5; the third part is not
        // used. The marker "<empty>" is needed because "" in this column already stands for no
        // command.
        QTest::newRow("empty checksum part")
            << QByteArray("{\"res\":true,\"vs\":9,\"updateary\":[{\"url\":\"A||B\"}]}")
            << QStringList{"发现新版本",
                           "OK，稍等设备正在重新加载系统...Device Restarting,Please Wait...."}
            << "<empty>"
            << "A" << 9;
        // The newer number is announced first and the entries are looked at afterwards, so this
        // row and the next show the first box without any order following.
        QTest::newRow("no entries") << QByteArray("{\"res\":true,\"vs\":9,\"updateary\":[]}")
                                    << QStringList{"发现新版本"} << ""
                                    << "" << 0;
        QTest::newRow("no checksum")
            << QByteArray("{\"res\":true,\"vs\":9,\"updateary\":[{\"url\":\"A\"}]}")
            << QStringList{"发现新版本", "升级数据缺少校验码，不能升级"} << ""
            << "" << 0;
        QTest::newRow("no data") << QByteArray("{\"res\":false}")
                                 << QStringList{"没有需要升级的数据"} << ""
                                 << "" << 0;
        QTest::newRow("error page") << QByteArray("<html>") << QStringList{"服务不能访问"} << ""
                                    << "" << 0;
        // A server version sent as text does not count as newer, unlike the device's own version,
        // which may be text.
        QTest::newRow("wrong types") << QByteArray("{\"res\":true,\"vs\":\"9\",\"updateary\":{}}")
                                     << QStringList{"固件不需要升级"} << ""
                                     << "" << 0;
    }
    void firmware()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, boxes);
        QFETCH(QString, md5);
        QFETCH(QString, url);
        QFETCH(int, vs);
        f.click("pushButton_71"); // the device's version: 5
        // The check must not start before the version is known, or it ends in the box for an
        // unknown version.
        QTRY_VERIFY(f.session()->firmwareVersion().has_value());
        QCOMPARE(f.session()->firmwareVersion(), 5);
        f.sim->canned("/getvs/zivedudezuz.php", list);
        f.click("pushButton_update");
        QTRY_COMPARE(f.prompts.texts(), boxes);
        const QJsonArray commands = f.sim->requestsTo("/user/update_self");
        QCOMPARE(commands.size(), md5.isEmpty() ? 0 : 1);
        if (md5.isEmpty())
            return;
        const auto parts = partsOf(commands[0].toObject());
        // The parts are compared by position, so their order in the request is fixed here as well
        // as their content.
        QCOMPARE(parts[0], (QPair<QString, QString>{"url", url}));
        QCOMPARE(parts[1], (QPair<QString, QString>{"md5", md5 == "<empty>" ? QString() : md5}));
        QCOMPARE(parts[2], (QPair<QString, QString>{"path", "/mnt/lumora"}));
        QCOMPARE(parts[3], (QPair<QString, QString>{"isreboot", "true"}));
        QCOMPARE(parts[4], (QPair<QString, QString>{"vs_code", QString::number(vs)}));
        // Once the order is accepted the session holds the new number, for instance 6 in place of
        // 5, without the test pressing the settings button again.
        QCOMPARE(f.session()->pendingFirmware, vs);
        QCOMPARE(f.session()->firmwareVersion(), vs);
    }

    // With a key set, only a list signed by it is read; any other counts as no service.
    void signedFirmwareLists_data() { signerRows(); }
    void signedFirmwareLists()
    {
        QFETCH(QString, signer);
        QFETCH(bool, accepted);
        // Static, so that the two key pairs are made once and serve all rows.
        static const SigningKeys right = makeSigningKeys();
        static const SigningKeys wrong = makeSigningKeys();
        // Belongs to this window's page; init opens a new window for the next row, so the key has
        // to be set again there.
        f.page<SettingsPage>()->firmware()->setUpdateKey(right.publicKey);
        // The simulator signs with the key given here. A signer other than "wrong" or "none",
        // "tampered" included, gets the right one.
        f.sim->setState({{"signingKey", QString::fromUtf8(signer == "wrong"  ? wrong.privatePem
                                                          : signer == "none" ? QByteArray()
                                                                             : right.privatePem)}});
        if (signer == "tampered") {
            const QByteArray list =
                "{\"res\":true,\"vs\":9,\"updateary\":[{\"url\":\"http://x/fw|B\"}]}";
            // The signature is made with the right key but over a list that says "y/fw" where the
            // served one says "x/fw". It is genuine, yet belongs to other bytes, so it must be
            // refused. The copy is needed because replace() changes the array it is called on.
            f.sim->canned("/getvs/zivedudezuz.php", list);
            f.sim->canned("/getvs/zivedudezuz.php.sig",
                          signList(right.privatePem, QByteArray(list).replace("x/fw", "y/fw")));
        }
        f.click("pushButton_71");
        QTRY_VERIFY(f.session()->firmwareVersion().has_value());
        f.click("pushButton_update");
        if (accepted) {
            QTRY_COMPARE(f.prompts.texts().size(), 2);
            QCOMPARE(f.prompts.texts()[0], QString("发现新版本"));
            QCOMPARE(f.sim->requestsTo("/user/update_self").size(), 1);
        } else {
            // A refused list looks to the user just like a server that cannot be reached, and no
            // "new version" box comes before it.
            QTRY_COMPARE(f.prompts.texts(), QStringList{"服务不能访问"});
            QTest::qWait(200);
            QVERIFY(f.sim->requestsTo("/user/update_self").isEmpty());
        }
        // The signature is fetched once per check, whether the list is accepted or not.
        QCOMPARE(f.sim->requestsTo("/getvs/zivedudezuz.php.sig").size(), 1);
        f.sim->setState({{"signingKey", ""}});
    }

    void firmwareWithUnknownDeviceVersion()
    {
        // The settings were not read after the window opened, so the session has no version to
        // compare with.
        f.click("pushButton_update");
        QTRY_COMPARE(f.prompts.texts(),
                     QStringList{"设备固件版本未知，请先刷新设备信息后再检查升级"});
        QVERIFY(f.sim->requestsTo("/user/update_self").isEmpty());
    }

    void firmwareServerUnreachable()
    {
        // Another address than the simulator's, where the check is expected to get no answer.
        setUpdateServer("http://127.0.0.38:12080");
        f.click("pushButton_update");
        // One box for one failure.
        QTRY_COMPARE(f.prompts.texts(), QStringList{"无法访问 网络设备"});
        // Leaves time for a second box about the same failure, which the repeated comparison would
        // catch.
        QTest::qWait(200);
        QCOMPARE(f.prompts.texts(), QStringList{"无法访问 网络设备"});
    }
};

// Supplies main() with the QApplication that the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(TestMixer)
#include "tst_mixer.moc"
