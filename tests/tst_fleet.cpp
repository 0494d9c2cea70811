// The fleet core without a device: hosts, the command line, backup documents and restore plans.
#include "deviceapi/failurereason.h"
#include "fleet/backupfile.h"
#include "fleet/cli.h"
#include "fleet/fleetcolumns.h"
#include "fleet/hostresolver.h"
#include "fleet/hosts.h"
#include "fleet/openfiles.h"
#include "fleet/restoreplan.h"

#include <QtTest>

#include <functional>

#include <sys/stat.h>

namespace
{

// Members are spelled as the device reports them. The defaults describe an enabled plan covering
// 2024, so a test names only what it changes.
QJsonObject plan(int id, const QString &name, int status = 1, const QString &start = "2024-01-01",
                 const QString &end = "2024-12-31")
{
    return {{"id", id}, {"name", name}, {"status", status}, {"startdate", start}, {"enddate", end}};
}

// plantid ties the task to a plan by its id, and files holds device names joined by "|". The alarm
// flag becomes iswaring; times and masks are fixed, so two tasks differ only in the arguments.
QJsonObject task(int id, int plantid, const QString &name, const QString &files, bool alarm = false,
                 int status = 1)
{
    return {{"id", id},
            {"plantid", plantid},
            {"name", name},
            {"playmode", 1},
            {"starttime", "08:00:00"},
            {"endtime", "08:05:00"},
            {"task_status", status},
            {"mask", "1111100"},
            {"fenqu", "110000"},
            {"files", files},
            {"iswaring", alarm},
            {"isplaying", false}};
}

// Pairs the name people see with the name the device stores the file under. Tasks refer to the
// second one.
QJsonObject file(const QString &name, const QString &device)
{
    return {{"utf8name", name}, {"base64name", device}};
}

// A device set up with a default plan, a morning plan of two tasks and an evening plan.
DeviceSnapshot deviceA()
{
    DeviceSnapshot s;
    // The switches and the port are text while vol is a number. backupDocument() checks that a
    // backup keeps these types.
    s.config = {{"IP", "relay.school.example"},
                {"PORT", "9000"},
                {"localcdn", ""},
                {"upstreamcdn", ""},
                {"isautoconnect", "1"},
                {"isopenws", "0"},
                {"isopentcp", "1"},
                {"isgfdyuan", "1"},
                {"isfenqu", "0"},
                {"vol", 40},
                {"fenqu6", "101010"},
                {"sn", "SN-A"},
                {"vs_code", "5"},
                {"time", "2024-03-04 08:00:00 CST"}};
    // The default plan has id 1, and the evening plan is disabled and runs into the next year.
    s.plans = {plan(1, "默认方案", 1, "2020-01-01", "2099-12-31"), plan(2, "早操"),
               plan(3, "晚自习", 0, "2024-09-01", "2025-01-20")};
    // Tasks are not grouped by plan: the last one belongs to plan 1. A backup has to sort them
    // under their plans, giving 1, 2 and 1 tasks.
    s.tasks = {task(1, 2, "上课铃", "YmVsbA==.mp3", true),
               task(2, 2, "广播操", "YmVsbA==.mp3|Y2hpbWU=.mp3"),
               task(3, 3, "放学", "Y2hpbWU=.mp3", false, 0), task(4, 1, "默认铃", "YmVsbA==.mp3")};
    s.files = {file("bell", "YmVsbA==.mp3"), file("chime", "Y2hpbWU=.mp3")};
    return s;
}

// A device as it leaves the factory.
DeviceSnapshot emptyDevice()
{
    DeviceSnapshot s;
    // Same settings and same serial as device A, so a restore counts it as the backup's own
    // device. Tests that need a stranger change "sn".
    s.config = deviceA().config;
    s.plans = {plan(1, "默认方案", 1, "2020-01-01", "2099-12-31")};
    return s;
}

// Renders a plan as one line per step, in order. The mark shows deferred steps, those acting on a
// plan or task that an earlier step creates and whose id is known only after the device is read
// again.
QStringList texts(const RestorePlan &p)
{
    QStringList out;
    for (const RestoreStep &s : p.steps)
        out << s.text() + (s.deferred ? " [after re-read]" : "");
    return out;
}

} // namespace

// QTest columns carry values in a QVariant, which needs this declaration. It has to stand at
// global scope and before the first column of the type.
Q_DECLARE_METATYPE(DeviceSnapshot)

class TestFleet : public QObject
{
    Q_OBJECT
private slots:
    // A backup goes only into a file: a pipe or device named as its target stays as it was.
    void aBackupIsWrittenOnlyToAFile()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath("pipe");
        // Opening a pipe for writing blocks until someone reads it, so a save that did not look at
        // its target first would hang the test here.
        QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        QString why;
        QVERIFY(!saveBackup(pipe, {{"format", "lumoravexa-device-backup"}}, &why));
        QVERIFY2(why.contains("not a file"), qPrintable(why));
        // Also catches a save that writes a temporary file and renames it over the target, which
        // would turn the pipe into a regular file.
        QVERIFY(!QFileInfo(pipe).isFile());
        // The counterpart: a path that does not exist yet is accepted and becomes a regular file.
        QVERIFY(saveBackup(dir.filePath("a.json"), {{"format", "x"}}, &why));
        QVERIFY(QFileInfo(dir.filePath("a.json")).isFile());
    }

    void hosts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display"); // empty: refused
        // Without a port the host gets 12080, and the display form spells it out.
        QTest::newRow("ipv4") << "10.0.0.5"
                              << "10.0.0.5:12080";
        QTest::newRow("ipv4 with port") << "10.0.0.5:8080"
                                        << "10.0.0.5:8080";
        QTest::newRow("ipv6") << "[fe80::1]"
                              << "[fe80::1]:12080";
        QTest::newRow("ipv6 with port") << "[::1]:9000"
                                        << "[::1]:9000";
        // One device, one spelling: a host named twice is handled once.
        QTest::newRow("ipv6 with a zero written out") << "[0::1]"
                                                      << "[::1]:12080";
        // Zeros are shortened, letters lowered and the port kept, so this equals the short
        // spelling of the same address.
        QTest::newRow("ipv6 in full, upper case") << "[FE80:0:0:0:0:0:0:1]:9000"
                                                  << "[fe80::1]:9000";
        // The zone names the network interface. A link-local address is ambiguous without it, so
        // it stays part of the host.
        QTest::newRow("link-local with a zone") << "[fe80::1%eth0]"
                                                << "[fe80::1%eth0]:12080";
        QTest::newRow("zone with a blank") << "[fe80::1%eth 0]"
                                           << "";
        QTest::newRow("zone with a slash") << "[fe80::1%a/b]"
                                           << "";
        QTest::newRow("name") << "bell-3.school.lan"
                              << "bell-3.school.lan:12080";
        QTest::newRow("name with port") << "bell-3:80"
                                        << "bell-3:80";
        QTest::newRow("blanks around") << "  10.0.0.5 "
                                       << "10.0.0.5:12080";
        // Without brackets the last colon could belong to the address or start a port, so the form
        // is refused rather than guessed at.
        QTest::newRow("ipv6 without brackets") << "fe80::1"
                                               << "";
        // Four numeric parts are judged as an address, so 300 makes it an error. It does not fall
        // back to being a host name.
        QTest::newRow("component above 255") << "10.0.0.300"
                                             << "";
        QTest::newRow("three components") << "10.0.5"
                                          << "";
        QTest::newRow("port 0") << "10.0.0.5:0"
                                << "";
        // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a valid port that nobody asked
        // for.
        QTest::newRow("port above 65535") << "10.0.0.5:70000"
                                          << "";
        QTest::newRow("port not a number") << "10.0.0.5:http"
                                           << "";
        QTest::newRow("unclosed bracket") << "[::1"
                                          << "";
        // Brackets are for IPv6 only, even when what they hold is a proper IPv4 address.
        QTest::newRow("ipv4 in brackets") << "[10.0.0.1]"
                                          << "";
        QTest::newRow("underscore") << "bell_3"
                                    << "";
        QTest::newRow("path") << "10.0.0.5/user"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        // Numbers are decimal: what other programs read as octal or hexadecimal is refused,
        // never read as another device.
        QTest::newRow("zero parts") << "10.0.0.0:8080"
                                    << "10.0.0.0:8080";
        QTest::newRow("leading zeros (octal elsewhere)") << "192.168.001.010"
                                                         << "";
        QTest::newRow("one leading zero") << "10.0.0.05"
                                          << "";
        QTest::newRow("hexadecimal parts") << "0x7f.0.77.1"
                                           << "";
        // All four bytes in one number: 7f 00 00 01 is 127.0.0.1.
        QTest::newRow("one hexadecimal number") << "0x7f000001"
                                                << "";
        QTest::newRow("upper-case hexadecimal") << "0X7F.0.0.1:8080"
                                                << "";
        // The same address in decimal: 127 * 2^24 + 1 = 2130706433.
        QTest::newRow("one decimal number") << "2130706433"
                                            << "";
        QTest::newRow("trailing dot after an address") << "10.0.0.5."
                                                       << "";
        QTest::newRow("port with a leading zero") << "10.0.0.5:08080"
                                                  << "";
        // A hexadecimal-looking label is fine as long as the whole is a name: "lan" at the end
        // cannot be part of an address.
        QTest::newRow("hexadecimal-looking name label") << "0x7f.school.lan"
                                                        << "0x7f.school.lan:12080";
        // Host names ignore case, so the lower-case form is the one kept and compared.
        QTest::newRow("name in upper case, one spelling") << "Bell-3.School.LAN"
                                                          << "bell-3.school.lan:12080";
    }
    void hosts()
    {
        QFETCH(QString, text);
        QFETCH(QString, display);
        FleetHost h;
        QString error;
        // An empty display column means the text must be refused, so one comparison covers both
        // kinds of row.
        QCOMPARE(parseHost(text, &h, &error), !display.isEmpty());
        if (display.isEmpty()) {
            QVERIFY(!error.isEmpty());
            // The message opens with the text as typed, less the blanks around it, so that a user
            // who gave many hosts can see which one is meant.
            QVERIFY2(error.startsWith(text.trimmed()) || text.isEmpty(), qPrintable(error));
            return;
        }
        QCOMPARE(h.display(), display);
        QString url = display;
        // In a URL "%" starts an escape, so the one before a zone has to be written "%25":
        // [fe80::1%eth0] becomes [fe80::1%25eth0]. Without a zone the replacement changes nothing.
        QCOMPARE(h.baseUrl(), "http://" + url.replace("%", "%25") + "/");
        const QUrl parsed(h.baseUrl());
        QVERIFY(parsed.isValid());
        // QUrl returns an IPv6 host without brackets and with the escape undone, so this pins
        // h.host to that bare form.
        QCOMPARE(parsed.host(), h.host);
        QCOMPARE(parsed.port(), h.port);
        FleetHost back;
        // The way back from the URL has to give an equal host, or a device taken from its URL
        // would not match the same one in a list.
        QVERIFY(hostFromBaseUrl(h.baseUrl(), &back));
        QVERIFY(back == h);
    }

    // A hosts file with bad lines: the good hosts are used, the bad lines named with their
    // numbers, and a change rewrites only what it adds or removes.
    void hostsFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QStringList>("bad");
        // "#" starts a comment at the start of a line and also after a host. Blank lines and
        // commented-out hosts are neither hosts nor bad lines.
        QTest::newRow("comments and blanks")
            << QByteArray("# school\n10.0.0.5\n\n  [::1]:9000  # lab\n#10.0.0.6\nbell\n")
            << QStringList{"10.0.0.5:12080", "[::1]:9000", "bell:12080"} << QStringList();
        // The host after the bad line is still read, and the message counts lines from 1.
        QTest::newRow("a bad line in the middle")
            << QByteArray("10.0.0.5\n10.0.0.256\n10.0.0.7 # hall\n")
            << QStringList{"10.0.0.5:12080", "10.0.0.7:12080"} << QStringList{"line 2:"};
        QTest::newRow("octal and hexadecimal forms")
            << QByteArray("192.168.001.010\n0x7f.0.77.1\n127.0.0.1\n")
            << QStringList{"127.0.0.1:12080"} << QStringList{"line 1:", "line 2:"};
        // The mark is no part of the first host, and "\r" no part of any. The literal is split
        // because a hexadecimal escape runs on through following digits, so "\xbf10" would not be
        // the byte and the address.
        QTest::newRow("windows line ends, a byte order mark, no last newline")
            << QByteArray("\xef\xbb\xbf"
                          "10.0.0.5\r\nnot a host\r\n10.0.0.6")
            << QStringList{"10.0.0.5:12080", "10.0.0.6:12080"} << QStringList{"line 2:"};
        QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
    }
    void hostsFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, hosts);
        QFETCH(QStringList, bad);
        HostsFile f = HostsFile::parse(text);
        QStringList shown;
        for (const FleetHost &h : f.hosts())
            shown << h.display();
        QCOMPARE(shown, hosts);
        QCOMPARE(f.badLines().size(), bad.size());
        for (int i = 0; i < bad.size(); ++i)
            QVERIFY2(f.badLines()[i].message().startsWith(bad[i]),
                     qPrintable(f.badLines()[i].message()));
        // One message per line with no break after the last: two bad lines give one line break.
        // qMax covers the file without bad lines, where 0 - 1 would be expected otherwise.
        QCOMPARE(f.badLinesText().count('\n'), qMax(0, bad.size() - 1));
        // Unchanged, it writes back byte for byte.
        QCOMPARE(f.toBytes(), text);

        // Added after the rest, in the file's own line ends; removed with its line alone.
        FleetHost added;
        QString why;
        // Typed in mixed case: as a host it compares in lower case, but the line added to the file
        // keeps the spelling given.
        QVERIFY(parseHost("Bell-9:8080", &added, &why));
        QVERIFY(!f.contains(added));
        f.append(added);
        QVERIFY(f.contains(added));
        const QByteArray end = text.contains('\r') ? "\r\n" : "\n";
        QByteArray expected = text;
        if (!expected.isEmpty() && !expected.endsWith('\n'))
            expected += '\n';
        QCOMPARE(f.toBytes(), expected + "Bell-9:8080" + end);
        // Read again, the file has as many bad lines as before, so the added line is a valid one
        // and has damaged no other.
        QCOMPARE(HostsFile::parse(f.toBytes()).badLines().size(), bad.size());
        QCOMPARE(f.remove({added}), 1);
        // Only the added line goes. The line end put after the former last line stays, hence the
        // comparison with "expected" and not with the original text.
        QCOMPARE(f.toBytes(), expected);
    }

    // The failure reasons are a fixed set with identifiers others rely on (metric labels,
    // --json reports): they never change.
    void failureReasons()
    {
        QStringList ids;
        // The ids are gathered in the order of allFailureReasons(), so the comparison below fixes
        // the order too, and a new reason fails it until it is listed.
        for (FailureReason r : allFailureReasons()) {
            ids << failureReasonId(r);
            QVERIFY(!failureReasonText(r).isEmpty());
        }
        QCOMPARE(ids, (QStringList{"connection_refused", "no_route_to_host", "network_unreachable",
                                   "timed_out", "too_many_open_files", "host_not_found",
                                   "connection_closed", "http_error", "bad_reply", "device_refused",
                                   "interrupted", "file_unreadable", "other"}));
        // Qt reports several system errors under this one code, so the text has to decide. The
        // next case has the same code and another reason.
        QCOMPARE(failureReasonOf(QAbstractSocket::NetworkError, "Network unreachable"),
                 FailureReason::NetworkUnreachable);
        QCOMPARE(failureReasonOf(QAbstractSocket::NetworkError, "Host unreachable"),
                 FailureReason::NoRouteToHost);
        QCOMPARE(failureReasonOf(QAbstractSocket::SocketResourceError, "Out of resources"),
                 FailureReason::TooManyOpenFiles);
        // The device did answer, with an HTTP error status, which is a different matter from a
        // connection that failed.
        QCOMPARE(failureReasonOf(QNetworkReply::ContentNotFoundError), FailureReason::HttpError);
        QCOMPARE(failureReasonOf(QNetworkReply::UnknownNetworkError), FailureReason::Other);
    }

    // One device written two ways is one device: by its address and port.
    void sameDevice()
    {
        QList<FleetHost> hosts;
        // The order matters, as the last comparison names the entries by index. The .invalid
        // domain is reserved and never resolves.
        for (const char *text :
             {"127.0.0.1:12999", "localhost:12999", "[::ffff:127.0.0.1]:12999", "127.0.0.1:12998",
              "no-such-host.invalid:12999", "NO-such-host.invalid:12999", "127.0.0.2:12999"}) {
            FleetHost h;
            QString why;
            QVERIFY2(parseHost(text, &h, &why), qPrintable(why));
            hosts << h;
        }
        // Results come back in the order of the hosts, one for each, including those that could
        // not be resolved.
        const QList<ResolvedHost> resolved = HostResolver::resolveNow(hosts);
        QCOMPARE(resolved.size(), hosts.size());
        QCOMPARE(resolved[0].canonical(), QString("127.0.0.1:12999"));
        // An IPv4 address wrapped in IPv6 is reduced to the plain one, so both spellings compare
        // equal.
        QCOMPARE(resolved[2].canonical(), QString("127.0.0.1:12999"));
        // localhost may resolve to ::1 as well, so the test asks only that the IPv4 address is
        // among the results.
        QVERIFY(resolved[1].addresses.contains("127.0.0.1:12999"));
        QVERIFY(resolved[4].addresses.isEmpty());
        QVERIFY(!resolved[4].error.isEmpty());
        // Each entry is the index of the first host that is the same device, or -1. Entries 1 and
        // 2 match 0 by address; 3 differs in port and 6 in address. Entry 5 has no address and
        // matches 4 by its name regardless of case.
        QCOMPARE(earlierSameDevice(resolved), (QList<int>{-1, 0, 0, -1, -1, 4, -1}));
    }

    void windowAddress()
    {
        FleetHost h;
        QVERIFY(hostFromBaseUrl("http://192.168.1.20:12080/", &h));
        QCOMPARE(h.display(), QString("192.168.1.20:12080"));
        QVERIFY(hostFromBaseUrl("http://[fe80::2]:12080/", &h));
        QCOMPARE(h.display(), QString("[fe80::2]:12080"));
        // An empty URL, as with no device chosen, gives no host instead of a default one.
        QVERIFY(!hostFromBaseUrl("", &h));
    }

    // Each device in flight may hold four connections; what the limit on open files leaves
    // after the program's own files bounds the devices handled at once.
    void jobsWithinOpenFiles_data()
    {
        QTest::addColumn<int>("wanted");
        QTest::addColumn<long>("limit");
        QTest::addColumn<int>("allowed");
        // The expected values follow (limit - 64) / 4, rounded down, with the wanted number as the
        // upper bound: (1024 - 64) / 4 = 240.
        QTest::newRow("default under a shell's usual 1024") << 512 << 1024L << 240;
        QTest::newRow("few wanted") << 16 << 1024L << 16;
        QTest::newRow("room for all") << 256 << 1088L << 256;
        // (1087 - 64) / 4 = 255.75, and a part of a device does not count, so 255.
        QTest::newRow("one short of room for all") << 256 << 1087L << 255;
        QTest::newRow("a raised limit") << 1024 << 524288L << 1024;
        // The formula falls below zero here, but at least one device has to be handled or the run
        // would never get anywhere.
        QTest::newRow("no room: one at a time") << 256 << 32L << 1;
        // A negative limit means it could not be found out, and then the wanted number stands.
        QTest::newRow("limit unknown") << 256 << -1L << 256;
    }

    void jobsWithinOpenFiles()
    {
        QFETCH(int, wanted);
        QFETCH(long, limit);
        QFETCH(int, allowed);
        // The leading "::" is needed: inside the class the plain name finds this test slot, which
        // hides the function under test.
        QCOMPARE(::jobsWithinOpenFiles(wanted, limit), allowed);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("verb"); // empty: a usage error
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("status") << QStringList{"status", "h1", "h2"} << "status"
                                << QStringList{"h1", "h2"};
        // Options may stand before or after the verb, with their value in the next argument or
        // after "=". "4" is taken as the value of --jobs and not as a host.
        QTest::newRow("options on either side")
            << QStringList{"--json", "status", "--jobs", "4", "h1", "--timeout=2.5"} << "status"
            << QStringList{"h1"};
        // A hosts file satisfies the need for a host, so the list from the command line may be
        // empty here, unlike in the "no host" row.
        QTest::newRow("hosts file only")
            << QStringList{"--hosts", "f", "sync-clock"} << "sync-clock" << QStringList{};
        QTest::newRow("backup") << QStringList{"backup", "h1", "-o", "a.json"} << "backup"
                                << QStringList{"h1"};
        // The first plain argument of restore is the backup file, and only those after it are
        // hosts. "music" belongs to --files.
        QTest::newRow("restore") << QStringList{"restore",   "a.json",  "h1",    "h2",
                                                "--dry-run", "--files", "music", "--prune"}
                                 << "restore" << QStringList{"h1", "h2"};
        // For upload, plain arguments before --to are files and those after it are hosts.
        QTest::newRow("upload") << QStringList{"upload", "a.mp3", "b.mp3",     "--to",
                                               "h1",     "h2",    "--bitrate", "keep"}
                                << "upload" << QStringList{"h1", "h2"};
        QTest::newRow("no verb") << QStringList{"--json"} << "" << QStringList{};
        QTest::newRow("unknown verb") << QStringList{"reboot", "h1"} << "" << QStringList{};
        QTest::newRow("no host") << QStringList{"status"} << "" << QStringList{};
        QTest::newRow("jobs 0") << QStringList{"--jobs", "0", "status", "h"} << "" << QStringList{};
        QTest::newRow("timeout not a number")
            << QStringList{"--timeout", "soon", "status", "h"} << "" << QStringList{};
        // 0.0004 s is 0.4 ms, which in whole milliseconds would be 0.
        QTest::newRow("timeout below a millisecond")
            << QStringList{"--timeout", "0.0004", "status", "h"} << "" << QStringList{};
        QTest::newRow("jobs without value")
            << QStringList{"status", "h", "--jobs"} << "" << QStringList{};
        QTest::newRow("backup without -o") << QStringList{"backup", "h1"} << "" << QStringList{};
        QTest::newRow("restore without file") << QStringList{"restore"} << "" << QStringList{};
        QTest::newRow("dry run of status")
            << QStringList{"status", "h", "--dry-run"} << "" << QStringList{};
        // Without --to there is nothing to tell the host h1 from one more file to upload.
        QTest::newRow("upload without --to")
            << QStringList{"upload", "a.mp3", "h1"} << "" << QStringList{};
        QTest::newRow("upload at 96 kbit/s")
            << QStringList{"upload", "a.mp3", "--to", "h", "--bitrate", "96"} << ""
            << QStringList{};
        QTest::newRow("unknown option")
            << QStringList{"status", "h", "--frobnicate"} << "" << QStringList{};
        // A known option is still an error on a verb it does not apply to, so it cannot be taken
        // for having had an effect.
        QTest::newRow("a restore switch on status")
            << QStringList{"status", "h", "--force"} << "" << QStringList{};
        QTest::newRow("a switch given a value it does not take")
            << QStringList{"restore", "a.json", "h", "--prune=maybe"} << "" << QStringList{};
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, verb);
        QFETCH(QStringList, hosts);
        CliOptions o;
        QString error;
        // An empty verb column stands for a usage error, which must come with a message. The
        // options are not looked at in that case.
        QCOMPARE(parseCommandLine(args, &o, &error), !verb.isEmpty());
        if (verb.isEmpty()) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(o.verb, verb);
        QCOMPARE(o.hosts, hosts);
    }

    void commandLineValues()
    {
        CliOptions o;
        QString error;
        QVERIFY(parseCommandLine({"--json", "--jobs", "50", "--timeout", "0.5", "restore", "a.json",
                                  "h", "--files", "music", "--prune"},
                                 &o, &error));
        QVERIFY(o.json);
        QCOMPARE(o.jobs, 50);
        QCOMPARE(o.timeoutSeconds, 0.5);
        QCOMPARE(o.backupFile, QString("a.json"));
        QCOMPARE(o.filesDir, QString("music"));
        QVERIFY(o.prune && !o.dryRun);
        // The same options object is filled again by a second command line. The two files stand on
        // either side of an option, and both have to be collected in order.
        QVERIFY(parseCommandLine({"upload", "a.mp3", "--bitrate", "32", "b.mp3", "--to", "h"}, &o,
                                 &error));
        QCOMPARE(o.files, (QStringList{"a.mp3", "b.mp3"}));
        QCOMPARE(o.bitrate, QString("32"));
        // Help needs neither a verb nor a host, though both are required otherwise.
        QVERIFY(parseCommandLine({"--help"}, &o, &error));
        QVERIFY(o.help);
    }

    void switchValues_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("on");
        // A switch without a value counts as on. The rows below append "=value" to it.
        QTest::newRow("alone") << "" << true;
        // "NO" shows that case does not matter. The word is also the name of the data row.
        for (const char *v : {"false", "no", "0", "off", "NO"})
            QTest::newRow(v) << QString("=") + v << false;
        for (const char *v : {"true", "yes", "1", "on"})
            QTest::newRow(v) << QString("=") + v << true;
    }
    void switchValues()
    {
        QFETCH(QString, given);
        QFETCH(bool, on);
        CliOptions o;
        QString error;
        // The same ending goes on all four switches, giving "--json" or "--json=off". A value of
        // "off" has to switch it off, not count as the switch being present.
        QVERIFY2(parseCommandLine({"--json" + given, "restore", "a.json", "h", "--dry-run" + given,
                                   "--prune" + given, "--force" + given},
                                  &o, &error),
                 qPrintable(error));
        QCOMPARE(o.json, on);
        QCOMPARE(o.dryRun, on);
        QCOMPARE(o.prune, on);
        QCOMPARE(o.force, on);
    }

    void backupDocument()
    {
        // A fixed UTC time makes the "created" text predictable, with the "Z" at its end.
        const QJsonObject b = buildBackup(deviceA(), "10.0.0.5:12080",
                                          QDateTime(QDate(2024, 3, 4), QTime(8, 0), Qt::UTC));
        QCOMPARE(backupProblem(b), QString());
        QCOMPARE(b.value("created").toString(), QString("2024-03-04T08:00:00Z"));
        QCOMPARE(b.value("device").toObject().value("sn").toString(), QString("SN-A"));
        const QJsonObject settings = b.value("settings").toObject();
        // Settings are stored under the names used for saving them, not those the device reports:
        // IP becomes fuwuip and PORT becomes fuwuport.
        QCOMPARE(settings.value("fuwuip").toString(), QString("relay.school.example"));
        QCOMPARE(settings.value("fuwuport").toString(), QString("9000"));
        QCOMPARE(settings.value("isopenws").toString(), QString("0"));
        QCOMPARE(settings.value("vol").toInt(), 40);
        // The zone outputs come from fenqu6 and stand apart from the settings, since a restore
        // sends them in a step of their own.
        QCOMPARE(b.value("zoneOutputs").toString(), QString("101010"));
        const QJsonArray plans = b.value("plans").toArray();
        QCOMPARE(plans.size(), 3);
        // The default plan carries a flag, so a restore can find its counterpart even where it has
        // another name.
        QVERIFY(plans[0].toObject().value("default").toBool());
        QCOMPARE(plans[0].toObject().value("tasks").toArray().size(), 1);
        const QJsonObject morning = plans[1].toObject();
        QVERIFY(!morning.value("default").toBool());
        QCOMPARE(morning.value("name").toString(), QString("早操"));
        const QJsonObject exercise = morning.value("tasks").toArray()[1].toObject();
        // The device's single text with "|" between the names becomes a list, in the same order.
        QCOMPARE(exercise.value("files").toArray(), (QJsonArray{"YmVsbA==.mp3", "Y2hpbWU=.mp3"}));
        // Ids are left out because they hold on one device only: a device that gets the task gives
        // it an id of its own.
        QVERIFY(!exercise.contains("id") && !exercise.contains("plantid"));
        QCOMPARE(plans[2].toObject().value("tasks").toArray()[0].toObject().value("task_status"),
                 QJsonValue(0));
        // The alarm task is noted by the names of plan and task. The ranks count equal names from
        // 0, so the second of two alike would have rank 1.
        QCOMPARE(
            b.value("alarmTask").toObject(),
            (QJsonObject{{"plan", "早操"}, {"planRank", 0}, {"task", "上课铃"}, {"taskRank", 0}}));
        QCOMPARE(b.value("files").toArray()[0].toObject(),
                 (QJsonObject{{"name", "bell"}, {"deviceName", "YmVsbA==.mp3"}}));
        // The same set-up read again later, elsewhere, gives the same content.
        QCOMPARE(backupContent(buildBackup(deviceA(), "other", QDateTime::currentDateTime())),
                 backupContent(b));
    }

    void backupProblems_data()
    {
        QTest::addColumn<QJsonObject>("doc");
        QTest::addColumn<bool>("usable");
        const QJsonObject good = buildBackup(deviceA(), "h", QDateTime::currentDateTime());
        QTest::newRow("a backup") << good << true;
        // A copy: changing d leaves "good" as it was, so each row starts from a valid backup and
        // breaks one thing.
        QJsonObject d = good;
        d["format"] = "something-else";
        QTest::newRow("another format") << d << false;
        d = good;
        // Counted from the current version, so the row still means "newer" after the format has
        // moved on.
        d["version"] = Backup::version + 1;
        QTest::newRow("a newer version") << d << false;
        d = good;
        d.remove("plans");
        QTest::newRow("no plans") << d << false;
        d = good;
        d["plans"] = QJsonArray{QJsonObject{{"status", 1}}};
        QTest::newRow("a plan without a name") << d << false;
        QTest::newRow("empty") << QJsonObject() << false;
    }
    void backupProblems()
    {
        QFETCH(QJsonObject, doc);
        QFETCH(bool, usable);
        QCOMPARE(backupProblem(doc).isEmpty(), usable);
    }

    // A backup missing what a restore acts on would read as "the device holds nothing", which
    // --prune makes of the target. The reason names the member.
    void incompleteBackups_data()
    {
        QTest::addColumn<QJsonObject>("doc");
        QTest::addColumn<QString>("member");
        const QJsonObject good = buildBackup(deviceA(), "h", QDateTime::currentDateTime());
        // The document passes for format, version and plans, and the first gap named is the
        // settings.
        QTest::newRow("only format, version and an empty plan list")
            << QJsonObject{{"format", Backup::format}, {"version", 1}, {"plans", QJsonArray()}}
            << "\"settings\"";
        // Builds a backup that is valid except for one member at the top level.
        auto without = [&](const QString &member) {
            QJsonObject d = good;
            d.remove(member);
            return d;
        };
        QTest::newRow("no settings") << without("settings") << "\"settings\"";
        QTest::newRow("no files") << without("files") << "\"files\"";
        QJsonObject d = good;
        d["settings"] = QJsonArray();
        QTest::newRow("settings as a list") << d << "\"settings\"";
        d = good;
        d["files"] = QJsonObject();
        QTest::newRow("files as an object") << d << "\"files\"";
        // toArray() and toObject() return copies, so the changed plan has to be put back into its
        // list and the list into the document. Otherwise the change would be lost.
        auto withPlan = [&](int i, const std::function<void(QJsonObject &)> &change) {
            QJsonObject doc = good;
            QJsonArray plans = doc["plans"].toArray();
            QJsonObject p = plans[i].toObject();
            change(p);
            plans[i] = p;
            doc["plans"] = plans;
            return doc;
        };
        QTest::newRow("a plan without tasks")
            << withPlan(1, [](QJsonObject &p) { p.remove("tasks"); }) << "\"plans[1].tasks\"";
        QTest::newRow("tasks as text")
            << withPlan(2, [](QJsonObject &p) { p["tasks"] = "none"; }) << "\"plans[2].tasks\"";
        // Acts on the second task of the second plan, hence plans[1].tasks[1] in the expected
        // paths. An undefined value means the member is removed instead of set.
        auto withTask = [&](const QString &key, const QJsonValue &v) {
            return withPlan(1, [key, v](QJsonObject &p) {
                QJsonArray tasks = p["tasks"].toArray();
                QJsonObject t = tasks[1].toObject();
                if (v.isUndefined())
                    t.remove(key);
                else
                    t[key] = v;
                tasks[1] = t;
                p["tasks"] = tasks;
            });
        };
        QTest::newRow("a task without files")
            << withTask("files", QJsonValue::Undefined) << "\"plans[1].tasks[1].files\"";
        QTest::newRow("a task's files as text")
            << withTask("files", "YmVsbA==.mp3") << "\"plans[1].tasks[1].files\"";
        // The list itself has the right type, so the check has to look at each entry and name it
        // by its index.
        QTest::newRow("a file of a task as a number")
            << withTask("files", QJsonArray{3}) << "\"plans[1].tasks[1].files[0]\"";
        QTest::newRow("a task's start time as a number")
            << withTask("starttime", 8) << "\"plans[1].tasks[1].starttime\"";
        QTest::newRow("a task without a name")
            << withTask("name", QJsonValue::Undefined) << "\"plans[1].tasks[1].name\"";
        d = good;
        d["files"] = QJsonArray{QJsonObject{{"name", "bell"}}};
        // Without the device name a restore could not connect the file with the tasks that play
        // it.
        QTest::newRow("a file without its device name") << d << "\"files[0].deviceName\"";
        d = good;
        d["alarmTask"] = "早操/上课铃";
        QTest::newRow("the alarm task as text") << d << "\"alarmTask\"";
    }
    void incompleteBackups()
    {
        QFETCH(QJsonObject, doc);
        QFETCH(QString, member);
        const QString problem = backupProblem(doc);
        // The expected text includes the quotes around the path, so naming only the task would not
        // pass for naming a member inside it.
        QVERIFY2(problem.contains(member), qPrintable(problem));
    }

    void wrongDevice_data()
    {
        QTest::addColumn<DeviceSnapshot>("target");
        QTest::addColumn<bool>("refused");
        DeviceSnapshot t = deviceA();
        QTest::newRow("the backup's own device") << t << false;
        t = emptyDevice();
        t.config["sn"] = "SN-B";
        // The serial differs, but there is nothing on the device that a restore could spoil, so it
        // is allowed. Each row after this adds one thing that would be at stake.
        QTest::newRow("another device, as it left the factory") << t << false;
        DeviceSnapshot withPlan = t;
        // Any plan besides the default one counts as a device in use.
        withPlan.plans.append(plan(2, "礼堂"));
        QTest::newRow("another device with a plan") << withPlan << true;
        DeviceSnapshot withTask = t;
        withTask.tasks = {task(1, 1, "铃", "")};
        QTest::newRow("another device with a task in its default plan") << withTask << true;
        DeviceSnapshot withFile = t;
        withFile.files = {file("bell", "YmVsbA==.mp3")};
        QTest::newRow("another device with a file") << withFile << true;
        DeviceSnapshot noSerial = deviceA();
        // The content is that of the backup's own device, but without a serial this cannot be
        // told, so it is treated as another one.
        noSerial.config.remove("sn");
        QTest::newRow("a set-up device without a serial") << noSerial << true;
    }
    void wrongDevice()
    {
        QFETCH(DeviceSnapshot, target);
        QFETCH(bool, refused);
        const QJsonObject backup = buildBackup(deviceA(), "a", QDateTime::currentDateTime());
        // The slot and the function share a name, hence "::". A non-empty result is the reason for
        // refusing.
        QCOMPARE(!::wrongDevice(backup, target).isEmpty(), refused);
    }

    void restorePlans_data()
    {
        QTest::addColumn<DeviceSnapshot>("target");
        QTest::addColumn<bool>("prune");
        QTest::addColumn<bool>("withLocalFiles");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("missing");

        // Restoring a backup to an unchanged device plans nothing, so running a restore twice does
        // no harm to what is in place.
        QTest::newRow("the same device")
            << deviceA() << false << false << QStringList{} << QStringList{};
        // Everything of device A onto an empty device; the uploads come before the tasks.
        const QStringList recreate{"create task 默认方案/默认铃",
                                   "create plan 早操",
                                   "enable plan 早操 [after re-read]",
                                   "set plan 早操 dates 2024-1-1 to 2024-12-31 [after re-read]",
                                   "create task 早操/上课铃 [after re-read]",
                                   "create task 早操/广播操 [after re-read]",
                                   "create plan 晚自习",
                                   "disable plan 晚自习 [after re-read]",
                                   "set plan 晚自习 dates 2024-9-1 to 2025-1-20 [after re-read]",
                                   "create task 晚自习/放学 [after re-read]",
                                   "set task 晚自习/放学 task_status = 0 [after re-read]",
                                   "make task 早操/上课铃 the alarm task [after re-read]"};
        // The one setting in which the factory device differs. restorePlans() sets it to "0" for
        // targets that have a single plan.
        const QString setting = "save setting isautoconnect = 1";
        QTest::newRow("an empty device, files on disk")
            << emptyDevice() << false << true
            << QStringList{setting, "upload file bell from /music/bell.mp3",
                           "upload file chime from /music/chime.mp3"} +
                   recreate
            << QStringList{};
        // Files without a local copy are reported as missing, but the plans and tasks are still
        // created, naming them as usual.
        QTest::newRow("an empty device, no files")
            << emptyDevice() << false << false << QStringList{setting} + recreate
            << QStringList{"bell", "chime"};

        DeviceSnapshot t;
        t = deviceA();
        t.config["isopenws"] = "1";
        t.config["fenqu6"] = "111111";
        // Volume and zone outputs are no ordinary settings: each gets its own kind of step, after
        // the settings.
        t.config["vol"] = 63;
        t.config["IP"] = "other.example.org";
        // Status and start date both differ, which takes two steps: one to enable the plan and one
        // to set both dates.
        t.plans[1] = plan(2, "早操", 0, "2024-02-01", "2024-12-31");
        // The list hands out a copy of the task, so the edited one has to be stored back below.
        QJsonObject changed = t.tasks[1].toObject();
        changed["starttime"] = "09:00:00";
        changed["files"] = "YmVsbA==.mp3";
        t.tasks[1] = changed;
        // Only members that differ give steps, one for each. The plan exists already and its id is
        // known, so nothing waits for a re-read.
        QTest::newRow("changed settings, plan and task")
            << t << false << false
            << QStringList{"save setting fuwuip = relay.school.example",
                           "save setting isopenws = 0",
                           "save zone outputs 101010",
                           "set volume 40",
                           "enable plan 早操",
                           "set plan 早操 dates 2024-1-1 to 2024-12-31",
                           "set task 早操/广播操 starttime = 08:00:00",
                           "set task 早操/广播操 files = YmVsbA==.mp3|Y2hpbWU=.mp3"}
            << QStringList{};

        t = deviceA();
        t.plans.append(plan(7, "旧方案"));
        // A task inside the surplus plan. With prune it gets no step of its own, because it goes
        // with its plan.
        t.tasks.append(task(9, 7, "旧任务", ""));
        t.tasks.append(task(10, 2, "多余", "YmVsbA==.mp3"));
        t.files.append(file("old", "b2xk.mp3"));
        QTest::newRow("extras kept without prune")
            << t << false << false << QStringList{} << QStringList{};
        // Tasks go first, then plans, then files, so that a file is deleted only after what might
        // still play it.
        QTest::newRow("extras deleted with prune")
            << t << true << false
            << QStringList{"delete task 早操/多余", "delete plan 旧方案", "delete file old"}
            << QStringList{};

        // Even with prune the plan is neither deleted nor created again: the default plans are
        // matched by their role, not their name.
        t = deviceA();
        t.plans[0] = plan(1, "Default", 1, "2020-01-01", "2099-12-31");
        QTest::newRow("the default plan under another name is not renamed")
            << t << true << false << QStringList{} << QStringList{};

        // One step is enough: choosing the new alarm task replaces the old one, so no step takes
        // the flag off the other task.
        t = deviceA();
        t.tasks[0] = task(1, 2, "上课铃", "YmVsbA==.mp3", false);
        t.tasks[1] = task(2, 2, "广播操", "YmVsbA==.mp3|Y2hpbWU=.mp3", true);
        QTest::newRow("another alarm task")
            << t << false << false << QStringList{"make task 早操/上课铃 the alarm task"}
            << QStringList{};

        // The files match by the name shown, so nothing is uploaded. The two tasks that play
        // "chime" have to name it as this device does, while those with only "bell" need no
        // change.
        t = deviceA();
        t.files = {file("bell", "YmVsbA==.mp3"), file("chime", "other-name.mp3")};
        QTest::newRow("a file under another device name")
            << t << false << false
            << QStringList{"set task 早操/广播操 files = YmVsbA==.mp3|other-name.mp3",
                           "set task 晚自习/放学 files = other-name.mp3"}
            << QStringList{};
    }
    void restorePlans()
    {
        QFETCH(DeviceSnapshot, target);
        QFETCH(bool, prune);
        QFETCH(bool, withLocalFiles);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, missing);
        DeviceSnapshot a = deviceA();
        const QJsonObject backup = buildBackup(a, "a", QDateTime::currentDateTime());
        RestoreOptions options;
        options.prune = prune;
        // Stands for a search on disk: planRestore() gets the paths and puts them into its upload
        // steps, and no such file has to exist.
        if (withLocalFiles)
            options.localFiles = {{"bell", "/music/bell.mp3"}, {"chime", "/music/chime.mp3"}};
        // The empty device's one differing setting: it left the factory with autoconnect off.
        if (target.plans.size() == 1)
            target.config["isautoconnect"] = "0";
        const RestorePlan p = planRestore(backup, target, options);
        QCOMPARE(texts(p), steps);
        // Missing files are compared apart from the steps, since they are something to report and
        // not something to do.
        QCOMPARE(p.missingFiles, missing);
    }

    void duplicateNamesMatchInOrder()
    {
        DeviceSnapshot a = deviceA();
        // Two tasks of one name in one plan, told apart by their files and by the alarm on the
        // second.
        a.tasks = {task(1, 2, "铃", "YmVsbA==.mp3", false, 0),
                   task(2, 2, "铃", "Y2hpbWU=.mp3", true, 0)};
        const QJsonObject backup = buildBackup(a, "a", QDateTime::currentDateTime());
        DeviceSnapshot t = a;
        // The target has only the first of them, still enabled. It is paired with the first in the
        // backup, so the second is created and shown as "#2".
        t.tasks = {task(5, 2, "铃", "YmVsbA==.mp3")};
        RestorePlan p = planRestore(backup, t, {});
        QCOMPARE(texts(p),
                 (QStringList{"set task 早操/铃 task_status = 0", "create task 早操/铃 #2",
                              "set task 早操/铃 #2 task_status = 0 [after re-read]",
                              "make task 早操/铃 #2 the alarm task [after re-read]"}));
        QCOMPARE(p.steps[1].id, 2); // into the target's plan of that name
        QCOMPARE(p.steps[1].args.value("files").toString(), QString("Y2hpbWU=.mp3"));
        // The identity is kept to compare it with the step of the next round, which has the same
        // kind of change on a task of the same name.
        const QString firstEdit = p.steps[0].identity();

        // The next round, once the task is there: its own change, not the one already sent.
        t.tasks = {task(5, 2, "铃", "YmVsbA==.mp3", false, 0), task(6, 2, "铃", "Y2hpbWU=.mp3")};
        p = planRestore(backup, t, {});
        QCOMPARE(texts(p), (QStringList{"set task 早操/铃 #2 task_status = 0",
                                        "make task 早操/铃 #2 the alarm task"}));
        // If both had the same identity, the change to the second task would pass for one already
        // sent and be left out.
        QVERIFY(p.steps[0].identity() != firstEdit);
        // The id is that of the target's second task, 6, and not the backup's id or that of the
        // first match, 5.
        QCOMPARE(p.steps[0].id, 6);
        QCOMPARE(p.steps[1].id, 6); // the alarm on the second of the equal names
    }

    // Steps are told apart by where their plan and task lie, not by joined names.
    void namesWithSlashesStayApart()
    {
        DeviceSnapshot a = emptyDevice();
        // Chosen so that joining gives the same text twice: "a/b" with "c" and "a" with "b/c" both
        // read a/b/c.
        a.plans = {plan(1, "默认方案"), plan(2, "a/b"), plan(3, "a")};
        a.tasks = {task(1, 2, "c", "", false, 0), task(2, 3, "b/c", "", false, 0)};
        const QJsonObject backup = buildBackup(a, "a", QDateTime::currentDateTime());
        DeviceSnapshot t = a;
        // Both tasks are enabled here but disabled in the backup, so each needs one step.
        t.tasks = {task(1, 2, "c", ""), task(2, 3, "b/c", "")};
        const RestorePlan p = planRestore(backup, t, {});
        QCOMPARE(p.steps.size(), 2);
        // The lines shown to people are the same, which is why they cannot serve to tell the steps
        // apart.
        QCOMPARE(p.steps[0].text(), p.steps[1].text());
        QVERIFY(p.steps[0].identity() != p.steps[1].identity());
    }

    // Another firmware's task members stay in the backup as they came; a restore that cannot
    // set them (nor settings it does not know) says so.
    void unknownMembersAreKeptAndNoted()
    {
        DeviceSnapshot a = deviceA();
        QJsonObject t = a.tasks[1].toObject();
        // One plain value and one nested object, so the test covers both keeping the value and
        // keeping its structure.
        t["volume"] = 30;
        t["fadein"] = QJsonObject{{"ms", 500}};
        a.tasks[1] = t;
        QJsonObject backup = buildBackup(a, "a", QDateTime::currentDateTime());
        const QJsonObject kept =
            backup["plans"].toArray()[1].toObject()["tasks"].toArray()[1].toObject();
        QCOMPARE(kept.value("volume"), QJsonValue(30));
        QCOMPARE(kept.value("fadein").toObject().value("ms").toInt(), 500);
        // Unknown members stay, while the id and the playing state are dropped: they describe the
        // device at that moment, not its set-up.
        QVERIFY(!kept.contains("id") && !kept.contains("isplaying"));
        QCOMPARE(backupProblem(backup), QString());
        QJsonObject settings = backup["settings"].toObject();
        settings["isloop"] = "1";
        backup["settings"] = settings;

        const RestorePlan p = planRestore(backup, deviceA(), {});
        // What cannot be set yields no step, so the gap shows up only in the notes.
        QCOMPARE(texts(p), QStringList{});
        const QString notes = p.notes.join('\n');
        QVERIFY2(notes.contains("isloop") && notes.contains("早操/广播操: volume = 30") &&
                     notes.contains("fadein"),
                 qPrintable(notes));
        // Onto a device that has them already: nothing to say.
        DeviceSnapshot same = a;
        // Notes are for differences only. This target holds the unknown setting and the unknown
        // task members with equal values, so there is nothing left to report.
        same.config["isloop"] = "1";
        QCOMPARE(planRestore(backup, same, {}).notes, QStringList());
    }

    void unsendableValuesAreNoted()
    {
        DeviceSnapshot a = deviceA();
        a.config["localcdn"] = "cdn"; // the page sends only more than 9 characters
        a.plans[2] = plan(3, "晚自习", 0, "2024-09-01", "2024-09-01"); // no days
        const QJsonObject backup = buildBackup(a, "a", QDateTime::currentDateTime());
        DeviceSnapshot t = deviceA();
        // The target's value differs from the backup's, which would call for a step if the short
        // text could be sent.
        t.config["localcdn"] = "cdn.example.org";
        const RestorePlan p = planRestore(backup, t, {});
        QCOMPARE(texts(p), QStringList{});
        // One note for the setting and one for the dates, whose start and end are the same day.
        QCOMPARE(p.notes.size(), 2);
    }

    void clockAndFigures()
    {
        const DeviceSnapshot a = deviceA();
        // The zone name at the end of the device's text is not used: the result is the time on the
        // device's clock, compared with local time.
        QCOMPARE(deviceClock(a.config), QDateTime(QDate(2024, 3, 4), QTime(8, 0)));
        const QJsonObject f = statusFigures(a, QDateTime(QDate(2024, 3, 4), QTime(8, 1, 30)));
        // Device time minus local time: 08:00:00 - 08:01:30 is -90 s, so a negative offset means
        // the device is behind.
        QCOMPARE(f.value("clockOffsetSeconds").toInt(), -90);
        QCOMPARE(f.value("plans").toInt(), 3);
        QCOMPARE(f.value("tasks").toInt(), 4);
        QCOMPARE(f.value("files").toInt(), 2);
        QCOMPARE(f.value("vs_code").toString(), QString("5"));
        DeviceSnapshot noClock;
        // With no readable clock the member is left out altogether, as a 0 would claim that the
        // clock is in step.
        QVERIFY(
            !statusFigures(noClock, QDateTime::currentDateTime()).contains("clockOffsetSeconds"));
    }

    void reports()
    {
        const QList<QJsonObject> results = {
            QJsonObject{{"host", "10.0.0.5:12080"},
                        {"ok", true},
                        {"vs_code", "5"},
                        {"sn", "SN"},
                        {"time", "t"},
                        {"clockOffsetSeconds", 3},
                        {"plans", 2},
                        {"tasks", 1},
                        {"files", 0}},
            QJsonObject{{"host", "10.0.0.6:12080"}, {"ok", false}, {"error", "refused"}}};
        // One device per line, so after empty parts are skipped the number of lines equals the
        // number of results.
        const QStringList lines = textReport("status", results).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains("ok") && lines[0].contains("(+3 s)"), qPrintable(lines[0]));
        QVERIFY(lines[1].contains("FAILED  refused"));
        const QJsonObject doc = jsonReport("status", results);
        // The report as a whole is ok only if no device failed, and here one of the two did.
        QCOMPARE(doc.value("ok").toBool(), false);
        QCOMPARE(doc.value("devices").toArray().size(), 2);

        // A device's text with line breaks stays on its device's line.
        const QList<QJsonObject> refused = {
            QJsonObject{{"host", "10.0.0.7:12080"},
                        {"ok", false},
                        {"error", "user/add_task: the device refused: 存储\n已满\r\nFAILED x"}}};
        const QStringList one = textReport("restore", refused).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(one.size(), 1);
        // The line break has become a blank, so the words on either side of it stay apart.
        QVERIFY(one[0].contains("存储 已满"));
    }

    // The fleet view's rows: which stand out, and how a clock offset reads.
    void fleetRows_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("offset"); // NaN: the clock could not be read
        QTest::addColumn<bool>("standsOut");
        QTest::addColumn<QString>("offsetText");
        const double none = qQNaN();
        QTest::newRow("online, no clock") << int(FleetRow::Online) << none << false << "";
        // The text is rounded to whole seconds and keeps its sign, even for 0.
        QTest::newRow("in step") << int(FleetRow::Online) << 0.4 << false << "+0";
        QTest::newRow("5 s ahead") << int(FleetRow::Online) << 5.0 << false << "+5";
        // The exact offset decides, not the rounded text: -5.2 reads "-5" but is beyond the 5 s
        // allowed, while exactly 5.0 in the row above is still within them.
        QTest::newRow("just past 5 s behind") << int(FleetRow::Online) << -5.2 << true << "-5";
        QTest::newRow("a minute ahead") << int(FleetRow::Online) << 60.0 << true << "+60";
        QTest::newRow("offline") << int(FleetRow::Offline) << none << true << "";
        // Being offline is enough to stand out, however good the last known offset was, and that
        // offset is still shown.
        QTest::newRow("offline, last seen in step")
            << int(FleetRow::Offline) << 1.0 << true << "+1";
        // Neither online nor offline yet, so there is no reason to draw attention to the row.
        QTest::newRow("not read yet") << int(FleetRow::Unread) << none << false << "";
    }
    void fleetRows()
    {
        QFETCH(int, state);
        QFETCH(double, offset);
        QFETCH(bool, standsOut);
        QFETCH(QString, offsetText);
        FleetRow row;
        // The state travels through the data table as an int, so it is turned back into the enum
        // here.
        row.state = FleetRow::State(state);
        // For NaN the member is left unset, which is how a row says that its clock could not be
        // read.
        if (!qIsNaN(offset))
            row.clockOffset = offset;
        QCOMPARE(rowStandsOut(row), standsOut);
        QCOMPARE(fleetCellText(row, ClockOffsetColumn, false), offsetText);
    }

    // Numbers sort as numbers (a row without one first), hosts in natural order.
    void fleetSorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("lowHost");
        QTest::addColumn<double>("lowOffset");
        QTest::addColumn<QString>("highHost");
        QTest::addColumn<double>("highOffset");
        const double none = qQNaN();
        // Compared as plain text, "10" would come before "9". The numbers within the names have to
        // be compared as numbers.
        QTest::newRow("hosts by number")
            << int(HostColumn) << "127.0.1.9" << 0.0 << "127.0.1.10" << 0.0;
        QTest::newRow("names") << int(HostColumn) << "bell-a" << 0.0 << "bell-b" << 0.0;
        // The sign counts, not the distance from zero: -30 comes before 4 although it is further
        // off.
        QTest::newRow("offsets") << int(ClockOffsetColumn) << "a" << -30.0 << "b" << 4.0;
        // A missing offset sorts below even an hour behind, so it has to differ from any number, 0
        // included.
        QTest::newRow("no clock first") << int(ClockOffsetColumn) << "a" << none << "b" << -3600.0;
    }
    void fleetSorting()
    {
        QFETCH(int, column);
        QFETCH(QString, lowHost);
        QFETCH(double, lowOffset);
        QFETCH(QString, highHost);
        QFETCH(double, highOffset);
        // Fills only the two members that the tested columns read. The host goes through
        // parseHost() to get the same form as in the real list.
        auto row = [](const QString &host, double offset) {
            FleetRow r;
            QString why;
            parseHost(host, &r.host, &why);
            if (!qIsNaN(offset))
                r.clockOffset = offset;
            return r;
        };
        const QVariant low = fleetSortKey(row(lowHost, lowOffset), column);
        const QVariant high = fleetSortKey(row(highHost, highOffset), column);
        QVERIFY(fleetSortKeyLess(low, high));
        // The reverse has to fail as well, or a comparison that returns true for everything would
        // pass. A sort needs this strict order.
        QVERIFY(!fleetSortKeyLess(high, low));
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
