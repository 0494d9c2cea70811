// The settings files in the working directory and the device addresses built from them.
#include "deviceapi/devicesession.h"
#include "devicecfg/settingsfiles.h"
#include "support/workdir.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

// Checks how addresses and the route are read from and written to ini files, how an IPv4 text is
// validated, and how a route and three addresses become a base URL. Tests that touch files create
// a WorkDir first and then use bare file names, so it must stay in scope until the last access.
// The validation and URL tests work on plain strings and need no directory.
class TestSettingsFiles : public QObject
{
    Q_OBJECT

    static void writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

private slots:
    void storedAddresses_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected"); // ip4, ip6, global
        QTest::addColumn<bool>("incomplete");
        QTest::newRow("no file") << QByteArray() << QStringList{"NONE", "NONE_", "NONE_"} << true;
        QTest::newRow("ipv4 only") << QByteArray("[Settings]\nIPV4=10.0.0.5\n")
                                   << QStringList{"10.0.0.5", "NONE_", "NONE_"} << false;
        // A stored "NONE" makes the set incomplete, while the default "NONE_" of the last two
        // addresses does not. That is why the row above, with only IPv4 stored, counts as
        // complete.
        QTest::newRow("ipv6 stored as NONE") << QByteArray("[Settings]\nIPV4=10.0.0.5\nIPV6=NONE\n")
                                             << QStringList{"10.0.0.5", "NONE", "NONE_"} << true;
        // Damaged lines must not hide the good one: IPV4 is still read, and IPV6 without a value
        // falls back to its default.
        QTest::newRow("garbage lines")
            << QByteArray("garbage\n\x01\x02\n[Settings]\n=\n%%%\nIPV6\nIPV4=10.0.0.5\n[Other\n")
            << QStringList{"10.0.0.5", "NONE_", "NONE_"} << false;
        QTest::newRow("value with commas") << QByteArray("[Settings]\nIPV4=1.2.3.4,5\n")
                                           << QStringList{"1.2.3.4,5", "NONE_", "NONE_"} << false;
        QTest::newRow("binary junk") << QByteArray("\xff\xfe\x00\x00[[[\n\n")
                                     << QStringList{"NONE", "NONE_", "NONE_"} << true;
    }
    void storedAddresses()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        QFETCH(bool, incomplete);
        WorkDir dir;
        // An empty row means that no file exists, not that the file is empty.
        if (!ini.isEmpty())
            writeFile("ip_sv.ini", ini);
        const StoredAddresses a = readStoredAddresses();
        QCOMPARE((QStringList{a.ip4, a.ip6, a.global}), expected);
        QCOMPARE(addressesIncomplete(a), incomplete);
    }

    void routeAndStores()
    {
        WorkDir dir;
        QCOMPARE(readRoute(), QString("IPV4"));
        storeRoute("V6Global");
        storeAddress("IPV4", "192.168.1.20");
        QCOMPARE(readRoute(), QString("V6Global"));
        QCOMPARE(readStoredAddresses().ip4, QString("192.168.1.20"));
        QVERIFY(QFile::exists("ip_sw.ini"));
    }

    void dottedIpv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "192.168.1.10" << true;
        QTest::newRow("zeros") << "0.0.0.0" << true;
        // A leading zero is accepted; the check is on four numeric parts of at most 255, and
        // blanks are not trimmed.
        QTest::newRow("leading zero") << "01.2.3.4" << true;
        QTest::newRow("component 256") << "192.168.1.256" << false;
        QTest::newRow("three parts") << "192.168.1" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("blank before") << " 1.2.3.4" << false;
        QTest::newRow("letters") << "a.b.c.d" << false;
        QTest::newRow("empty") << "" << false;
    }
    void dottedIpv4()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isDottedIpv4(text), valid);
    }

    void baseUrl_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("url");
        const QStringList none{"NONE", "NONE_", "NONE_"};
        QTest::newRow("ipv4") << "IPV4" << QStringList{"10.1.2.3", "fe80::1", "x.org"}
                              << "http://10.1.2.3:12080/";
        QTest::newRow("ipv4 unset") << "IPV4" << none << "http://NONE:12080/";
        QTest::newRow("ipv6") << "IPV6" << QStringList{"10.1.2.3", "fe80::1", "x.org"}
                              << "http://[fe80::1]:12080/";
        // The default "NONE_" appears in the URL as plain NONE without brackets, the same as for
        // an unset IPv4 address.
        QTest::newRow("ipv6 unset") << "IPV6" << none << "http://NONE:12080/";
        QTest::newRow("global name") << "V6Global" << QStringList{"", "", "dev.example.org"}
                                     << "http://dev.example.org:12080/";
        // The Global route takes names and literals, and only the literal with its colons gets
        // brackets.
        QTest::newRow("global literal")
            << "V6Global" << QStringList{"", "", "2001:db8::5"} << "http://[2001:db8::5]:12080/";
    }
    void baseUrl()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, addresses);
        QFETCH(QString, url);
        QCOMPARE(baseUrlFor(route, addresses[0], addresses[1], addresses[2]), url);
        // The expectation is derived from the URL column: a URL containing NONE names no device.
        QCOMPARE(baseUrlNamesDevice(url), !url.contains("NONE"));
    }

    void launcherSettingsAreRewritten()
    {
        WorkDir dir;
        // Starts with old values for the three keys to be replaced and one foreign key, keep,
        // which must survive the rewrite.
        writeFile("lm.ini", "[ALL]\nvs=1\nname=old.exe\nurl=http://elsewhere/\nkeep=yes\n");
        writeLauncherSettings();
        QSettings lm("lm.ini", QSettings::IniFormat);
        QCOMPARE(lm.value("ALL/vs").toString(), QString("6"));
        QCOMPARE(lm.value("ALL/name").toString(), QString("tst_settingsfiles")); // this program
        QVERIFY(lm.value("ALL/url").toString().endsWith("/getvs/rividavo.php"));
        QCOMPARE(lm.value("ALL/keep").toString(), QString("yes"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
