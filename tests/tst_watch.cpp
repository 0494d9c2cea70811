// lumoractl watch against device simulators: three devices served, an address nobody serves
// and a hung device; its metrics checked by promtool, its records against lumoractl status, its
// page in a real headless browser, its hosts file edited while it runs, and clients that are
// slow or malformed.
#include "fleet/cli.h"
#include "fleet/watchpage.h"
#include "fleet/watchsnapshot.h"
#include "support/simprocess.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace
{

// Every 127.x.x.x address is local on Linux, so each device gets an address of its own, and all of
// them can share one port.
const QString served = "127.0.36.1-127.0.36.3";
// No simulator is started here, so a connection to it is refused at once, while the hung device
// takes the connection and lets the request time out. The two give different failure reasons.
const QString nobody = "127.0.36.4";
const QString hung = "127.0.36.5";
// A device text with everything a label or a page must escape.
const QString nastySerial = "LV\"<b>x</b>&\\n'\nline";

// Both the "host" field of a record and the host label of a metric carry the port, so expected
// values are built through this.
QString hostOf(const QString &address)
{
    return address + ":12080";
}

// A tool the test needs: missing, it skips the test, except under CI, where it fails.
#define REQUIRE_TOOL(path, name)                                                                   \
    const QString path = QStandardPaths::findExecutable(name);                                     \
    if (path.isEmpty()) {                                                                          \
        if (qgetenv("CI") == "true")                                                               \
            QFAIL(name " is not installed (scripts/deps.sh installs it)");                         \
        QSKIP(name " is not installed");                                                           \
    }

// QVERIFY returns from the function it stands in, which is why this returns void. A failure here
// is recorded, but the caller goes on to its next line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path); // replaced whole, as an editor saves
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // The commit renames the temporary file over the target, so a reader sees the old text or the
    // new one, never half of it. It also fails if an earlier write did, so the write above needs
    // no check of its own.
    QVERIFY(f.commit());
}

QByteArray hostsText(const QStringList &addresses)
{
    return addresses.join('\n').toUtf8() + '\n';
}

// The samples of a text in the Prometheus format, by name and labels as given
// (`name{a="x",b="y"}`), label values unescaped.
QMap<QString, double> samples(const QByteArray &text)
{
    QMap<QString, double> out;
    // A value is a run of plain characters or of backslash pairs, so an escaped quote doesn't end
    // it: from sn="a\"b" the second group takes a\"b whole.
    static const QRegularExpression labelRe("(\\w+)=\"((?:[^\"\\\\]|\\\\.)*)\"");
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int brace = line.indexOf('{');
        // The value follows the last space, since label values may hold spaces themselves. This
        // relies on samples without a timestamp at the end.
        const int space = line.lastIndexOf(' ');
        QString key = line.left(brace >= 0 ? brace : space);
        if (brace >= 0) {
            QStringList labels;
            // The last closing brace ends the label set, as a label value may contain braces of
            // its own.
            auto it = labelRe.globalMatch(line.mid(brace, line.lastIndexOf('}') - brace));
            while (it.hasNext()) {
                const auto m = it.next();
                const QString raw = m.captured(2);
                QString v;
                for (int i = 0; i < raw.size(); ++i) {
                    // Pairs are undone in one pass from left to right. Two backslashes and an n
                    // become a backslash and an n, while one backslash and an n become a line
                    // feed; replacing one kind of pair after the other would mix them up.
                    if (raw[i] == '\\' && i + 1 < raw.size()) {
                        ++i;
                        v += raw[i] == 'n' ? QChar('\n') : raw[i];
                    } else {
                        v += raw[i];
                    }
                }
                labels << m.captured(1) + "=" + v;
            }
            key += "{" + labels.join(',') + "}";
        }
        // A series given twice keeps its last value, and a value that is not a number becomes 0.
        out.insert(key, line.mid(space + 1).toDouble());
    }
    return out;
}

QString upKey(const QString &address)
{
    return "lumora_device_up{host=" + hostOf(address) + "}";
}

// lumoractl watch as a process of its own, on its own address.
class Watch
{
public:
    // Returns without waiting for the server to listen. Callers poll with waitForHosts before they
    // count on an answer.
    Watch(const QString &listen, const QString &hostsFile) : address(listen)
    {
        // The process's error output goes straight to that of the test, so its messages show up
        // beside a failure.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A short timeout and a round every 2 s let the hung device fail, and changes to the hosts
        // file show, within the waits below.
        process.start(LV_LUMORACTL, {"--timeout", "1", "watch", "--hosts", hostsFile, "--every",
                                     "2", "--listen", listen + ":12081"});
    }
    ~Watch()
    {
        // Still running when a test left early through a failed check, or when the test has no
        // stop of its own, as in followsHostsFile.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Each call opens a connection of its own. Without a response the status is -1 and the body
    // empty; an HTTP error still returns its body, so a caller that cares must ask for the status.
    QByteArray get(const std::string &path, int *status = nullptr) const
    {
        httplib::Client c(address.toStdString(), 12081);
        c.set_read_timeout(10, 0);
        const auto r = c.Get(path.c_str());
        if (status)
            *status = r ? r->status : -1;
        return r ? QByteArray::fromStdString(r->body) : QByteArray();
    }
    QJsonArray devices() const
    {
        // No answer, or one that is not JSON, gives an empty array. That lets waitForHosts poll
        // from before the server listens.
        return QJsonDocument::fromJson(get("/api/fleet")).object().value("devices").toArray();
    }
    // Until the hosts of the readings' records are these, in order (at most 20 s).
    bool waitForHosts(const QStringList &addresses) const
    {
        QStringList wanted;
        for (const QString &a : addresses)
            wanted << hostOf(a);
        QStringList seen;
        // The order counts as well as the set. An empty list of addresses would match at once,
        // before any request.
        for (int i = 0; i < 200 && seen != wanted; ++i) {
            QTest::qWait(100);
            seen.clear();
            for (const QJsonValue &d : devices())
                seen << d.toObject().value("host").toString();
        }
        if (seen != wanted)
            qWarning() << "hosts read:" << seen << "wanted:" << wanted;
        return seen == wanted;
    }
    bool waitForMetric(const QString &key, double value) const
    {
        for (int i = 0; i < 200; ++i) {
            // A missing series reads as -1, so waiting for 0 is not satisfied by a metric that
            // isn't there. The comparison is exact, which suits the flags and counts asked for
            // here.
            if (samples(get("/metrics")).value(key, -1) == value)
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    QProcess process;
    QString address;
};

// A raw request and what came back (empty once the server closed without a word).
QByteArray rawExchange(const QString &address, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(address, 12081);
    // The text returned here can't begin with a status line, so the caller's check fails and shows
    // it.
    if (!s.waitForConnected(5000))
        return "not connected";
    s.write(request);
    s.waitForBytesWritten(5000);
    QByteArray reply;
    // The loop ends when the server closes the connection, or after 150 waits of 100 ms, 15 s in
    // all. A wait that brings nothing is just an empty slice.
    for (int i = 0; i < 150 && s.state() == QAbstractSocket::ConnectedState; ++i) {
        s.waitForReadyRead(100);
        reply += s.readAll();
    }
    // Bytes that arrived together with the close are still in the socket's buffer.
    return reply + s.readAll();
}

} // namespace

// Qt Test runs the slots in the order they are declared, between initTestCase and cleanupTestCase.
// They share one watch process and its simulators; followsHostsFile starts a second watch, so that
// its edits don't disturb the shared list.
class TestWatch : public QObject
{
    Q_OBJECT
    std::unique_ptr<SimFleetProcess> fleet;
    // Takes requests but holds its answers back for 600 s, far longer than any wait in this test.
    std::unique_ptr<SimProcess> stuck;
    std::unique_ptr<Watch> watch;
    QTemporaryDir dir;
    QString hostsFile;
    // The order matters: records, page rows and the offline rows are all compared in it.
    const QStringList listed = {"127.0.36.1", "127.0.36.2", "127.0.36.3", nobody, hung};

private slots:
    void initTestCase()
    {
        fleet = std::make_unique<SimFleetProcess>(served);
        stuck = std::make_unique<SimProcess>(hung, QStringList{"--delay-ms", "600000"});
        QVERIFY(fleet->started() && stuck->started());
        // Device 1: 60 s fast, with a serial full of what must be escaped.
        fleet->device("127.0.36.1").setState({{"config", QJsonObject{{"sn", nastySerial}}}});
        httplib::Client c("127.0.36.1", 12080);
        // The device is given whole seconds, so the fraction is lost and the offset may read a
        // little under 60. The checks allow 3 s either way.
        const QByteArray fast =
            QDateTime::currentDateTime().addSecs(60).toString("yyyy-MM-dd HH:mm:ss").toLatin1();
        QVERIFY(c.Post("/user/set_Time",
                       httplib::MultipartFormDataItems{{"value", fast.toStdString(), "", ""}}));
        hostsFile = dir.filePath("fleet.txt");
        // The leading comment line must be skipped by the parser: metrics expects five devices and
        // no bad line from this file.
        writeFile(hostsFile, "# the site\n" + hostsText(listed));
        watch = std::make_unique<Watch>("127.0.36.100", hostsFile);
        // From here on the records exist, so the tests that follow can read them without polling.
        QVERIFY(watch->waitForHosts(listed));
    }

    void cleanupTestCase()
    {
        // SIGTERM ends it in order, with status 0.
        watch->process.terminate();
        QVERIFY(watch->process.waitForFinished(10000));
        // A process killed by the signal itself would show as CrashExit, so this tells an orderly
        // end from a default one.
        QCOMPARE(watch->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch->process.exitCode(), 0);
    }

    void labelValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << "LV-SIM-000001"
                               << "LV-SIM-000001";
        QTest::newRow("quote") << "a\"b"
                               << "a\\\"b";
        // C++ doubles the backslashes: the text is a, backslash, n, b, and its backslash must come
        // out doubled. The next row's real line feed becomes backslash and n, so the two stay
        // distinct when read back.
        QTest::newRow("backslash") << "a\\nb"
                                   << "a\\\\nb";
        QTest::newRow("line feed") << "a\nb"
                                   << "a\\nb";
        QTest::newRow("braces, tab, CJK") << "}{\t设备"
                                          << "}{\t设备";
    }
    void labelValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(metricLabelValue(text), label);
    }

    void metrics()
    {
        const QByteArray text = watch->get("/metrics");
        // A missing tool returns from the whole test, so the checks of single values below are
        // skipped with it.
        REQUIRE_TOOL(promtool, "promtool");
        QProcess check;
        check.start(promtool, {"check", "metrics"});
        QVERIFY(check.waitForStarted());
        check.write(text);
        // promtool reads its standard input to the end, and would wait for more if the channel
        // stayed open.
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());

        const QMap<QString, double> m = samples(text);
        for (const QString a : {"127.0.36.1", "127.0.36.2", "127.0.36.3"}) {
            // The -1 stands for a missing series. It matters most where 0 is the right value, as
            // for the tasks, since an absent series would otherwise pass as 0.
            QCOMPARE(m.value(upKey(a), -1), 1.0);
            QCOMPARE(m.value("lumora_device_plans{host=" + hostOf(a) + "}", -1), 1.0);
            QCOMPARE(m.value("lumora_device_tasks{host=" + hostOf(a) + "}", -1), 0.0);
            QVERIFY(m.value("lumora_device_last_success_timestamp_seconds{host=" + hostOf(a) +
                            "}") > QDateTime::currentSecsSinceEpoch() - 60);
        }
        QCOMPARE(m.value(upKey(nobody), -1), 0.0);
        QCOMPARE(m.value(upKey(hung), -1), 0.0);
        const double offset =
            m.value("lumora_device_clock_offset_seconds{host=" + hostOf("127.0.36.1") + "}");
        QVERIFY2(qAbs(offset - 60) <= 3, qPrintable(QString::number(offset)));
        // Here a missing offset must not read as 0, which would be within the 2 s allowed, so the
        // fallback is 99.
        QVERIFY(
            qAbs(m.value("lumora_device_clock_offset_seconds{host=" + hostOf("127.0.36.2") + "}",
                         99)) <= 2);
        // The serial comes back exactly, through the escaping.
        QVERIFY(m.contains("lumora_device_info{host=" + hostOf("127.0.36.1") +
                           ",sn=" + nastySerial + ",vs_code=5}"));
        // Down: no offset, no info, no figures, but its failures by reason.
        for (const QString &a : {nobody, hung}) {
            for (const QString family :
                 {"lumora_device_clock_offset_seconds", "lumora_device_plans"})
                QVERIFY(!m.contains(family + "{host=" + hostOf(a) + "}"));
            QVERIFY(!m.contains("lumora_device_last_success_timestamp_seconds{host=" + hostOf(a) +
                                "}"));
        }
        // Failure counters grow with each round, so the number depends on how long the tests have
        // run; at least one is all that can be asked.
        QVERIFY(m.value("lumora_device_failures_total{host=" + hostOf(nobody) +
                        ",reason=connection_refused}") >= 1);
        QVERIFY(m.value("lumora_device_failures_total{host=" + hostOf(hung) +
                        ",reason=timed_out}") >= 1);
        QVERIFY(m.value("lumora_device_readings_total{host=" + hostOf(hung) + "}") >= 1);
        QCOMPARE(m.value("lumora_fleet_devices"), 5.0);
        QCOMPARE(m.value("lumora_hosts_file_bad_lines", -1), 0.0);
        QCOMPARE(m.value("lumora_hosts_file_readable", -1), 1.0);
        QVERIFY(m.value("lumora_reading_failures_total{reason=connection_refused}") >= 1);
        // Asks for the series to be present, whatever its value, as no device here is set up to
        // fail for another reason.
        QVERIFY(m.contains("lumora_reading_failures_total{reason=other}"));
        QVERIFY(m.value("process_resident_memory_bytes") > 0);
    }

    // The same records as lumoractl --json status, but for the times.
    void apiFleet()
    {
        QProcess status;
        // The same hosts file and timeout as the watch process, so the same devices answer and
        // fail in both.
        status.start(LV_LUMORACTL, {"--json", "--timeout", "1", "--hosts", hostsFile, "status"});
        QVERIFY(status.waitForFinished(60000));
        const QJsonArray expected = QJsonDocument::fromJson(status.readAllStandardOutput())
                                        .object()
                                        .value("devices")
                                        .toArray();
        const QJsonArray got = watch->devices();
        QCOMPARE(got.size(), listed.size());
        QCOMPARE(expected.size(), listed.size());
        for (int i = 0; i < got.size(); ++i) {
            QJsonObject g = got[i].toObject();
            QJsonObject e = expected[i].toObject();
            QVERIFY(
                QDateTime::fromString(g.value("readAt").toString(), Qt::ISODateWithMs).isValid());
            // The two readings are taken at different moments and each clock counts in whole
            // seconds, so the offsets may differ slightly.
            QVERIFY(qAbs(g.value("clockOffsetSeconds").toDouble() -
                         e.value("clockOffsetSeconds").toDouble()) <= 2);
            for (const char *time : {"readAt", "time", "clockOffsetSeconds"}) {
                g.remove(time);
                e.remove(time);
            }
            if (g.value("host").toString() == hostOf(hung)) { // which request timed out first
                g.remove("error");
                e.remove("error");
            }
            // Whole objects are compared, so a field that just one of the two commands writes
            // fails the test too.
            QCOMPARE(g, e);
        }
    }

    // The page as a browser shows it: one row per device, the offline ones marked, the
    // device's texts as text.
    void page()
    {
#ifdef LV_SANITIZED_BUILD
        QSKIP("the browser test runs in the plain build's pass only");
#endif
        REQUIRE_TOOL(chromium, "chromium");
        QTemporaryDir profile; // empty: no state of an earlier run
        QStringList args = {"--headless",
                            "--disable-gpu",
                            "--no-first-run",
                            "--disable-background-networking",
                            "--disable-component-update",
                            "--disable-sync",
                            "--user-data-dir=" + profile.path(),
                            "--dump-dom",
                            "http://127.0.36.100:12081/?sort=0"};
        if (::geteuid() == 0)
            args.prepend("--no-sandbox"); // the sandbox refuses to run as root
        // Puts the browser in a process group of its own, whose id is its process id. The kill
        // below can then reach its helpers without hitting the test itself.
        struct GroupProcess : QProcess {
            void setupChildProcess() override { ::setpgid(0, 0); }
        } browser;
        browser.start(chromium, args);
        QVERIFY(browser.waitForStarted());
        // Taken while the browser runs: after it ends processId() gives 0, and a kill of group 0
        // would strike the test's own group.
        const qint64 group = browser.processId();
        // The result is kept and checked after the kill, as a failed check here would return and
        // leave the browser's processes running.
        const bool ended = browser.waitForFinished(90000);
        ::kill(-pid_t(group), SIGKILL); // the browser's helpers too
        QVERIFY(ended);
        const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
        QVERIFY2(dom.contains("<tbody>"), qPrintable(dom.left(2000)));
        const QString body = dom.section("<tbody>", 1).section("</tbody>", 0, 0);
        QStringList rows = body.split("</tr>", Qt::SkipEmptyParts);
        // What follows the last closing row tag is a line feed, not an empty part, and would count
        // as a sixth row.
        rows.removeAll("\n");
        QCOMPARE(rows.size(), listed.size());
        QStringList offline;
        for (const QString &row : rows)
            if (row.contains("class=\"offline\""))
                offline << row.section("<td>", 1, 1).section("</td>", 0, 0);
        QCOMPARE(offline, (QStringList{nobody, hung}));
        // The serial is text, never markup: escaped in the page, still escaped in the DOM.
        QVERIFY(!body.contains("<b>"));
        // Text escaped twice would fail here as well, since the DOM would then hold &amp;lt; in
        // place of &lt;.
        QVERIFY(body.contains("&lt;b&gt;x&lt;/b&gt;"));
        // 60 s fast, as set to the second a moment ago
        const QRegularExpressionMatch fast =
            QRegularExpression("class=\"n clock\">\\+(\\d+)<").match(body);
        QVERIFY2(fast.hasMatch() && qAbs(fast.captured(1).toInt() - 60) <= 3, qPrintable(body));
    }

    // The clock is compared when the device told it, not once its slowest list has come.
    void clockOffsetOfASlowDevice()
    {
        SimProcess slow("127.0.36.6");
        QVERIFY(slow.started());
        httplib::Client c("127.0.36.6", 12080);
        // The device's real reply is fetched first, so that the canned one has valid content and
        // the reading still succeeds, just later.
        const auto files =
            c.Post("/user/listfile", httplib::MultipartFormDataItems{{"v1", "1", "", ""}});
        QVERIFY(files && files->status == 200);
        slow.canned("/user/listfile", QByteArray::fromStdString(files->body), 1, 4000);
        QProcess status;
        // The longer timeout leaves room for the slow list; the device must be read in full for
        // its offset to count.
        status.start(LV_LUMORACTL, {"--json", "--timeout", "20", "status", "127.0.36.6"});
        QVERIFY(status.waitForFinished(60000));
        const QJsonObject d = QJsonDocument::fromJson(status.readAllStandardOutput())
                                  .object()
                                  .value("devices")
                                  .toArray()
                                  .at(0)
                                  .toObject();
        QVERIFY2(d.value("ok").toBool(), qPrintable(d.value("error").toString()));
        // A missing offset reads as 99 and fails, where 0 would pass.
        const double offset = d.value("clockOffsetSeconds").toDouble(99);
        QVERIFY2(qAbs(offset) <= 2, qPrintable(QString::number(offset)));
    }

    void followsHostsFile()
    {
        const QString file = dir.filePath("follow.txt");
        writeFile(file, hostsText({"127.0.36.1", "127.0.36.2"}));
        Watch w("127.0.36.101", file);
        QVERIFY(w.waitForHosts({"127.0.36.1", "127.0.36.2"}));
        const QString readingsOf2 =
            "lumora_device_readings_total{host=" + hostOf("127.0.36.2") + "}";
        double readBefore = 0;
        // Waits for three readings so that the later comparison means something: a counter
        // restarted on relisting would show 1 at its first reading, which is not above 3.
        for (int i = 0; i < 100 && readBefore < 3; ++i, QTest::qWait(100))
            readBefore = samples(w.get("/metrics")).value(readingsOf2);
        QVERIFY(readBefore >= 3);
        // A host removed, one added: the removed one's series go.
        writeFile(file, hostsText({"127.0.36.3", "127.0.36.1"}));
        // The new order of the file, 3 before 1, must be followed too.
        QVERIFY(w.waitForHosts({"127.0.36.3", "127.0.36.1"}));
        QVERIFY(!w.get("/metrics").contains(hostOf("127.0.36.2").toUtf8()));
        // A bad line: the last good list stays, and a metric says so.
        writeFile(file, hostsText({"127.0.36.3", "127.0.36.1", "bell-3:port", "127.0.36.2"}));
        QVERIFY(w.waitForMetric("lumora_hosts_file_bad_lines", 1));
        // The old list matches at once, so without this wait the next check could pass before the
        // watch had acted on the file. 2.5 s is longer than its 2 s round.
        QTest::qWait(2500); // a round
        QVERIFY(w.waitForHosts({"127.0.36.3", "127.0.36.1"}));
        QVERIFY(w.get("/").contains("bell-3:port"));
        // Mended in place (not replaced): followed again.
        {
            // Truncating keeps the same file, whereas writeFile puts a new one in its place; both
            // kinds of change must be noticed. The inner scope closes the file, and so flushes it,
            // before the waiting starts.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(hostsText({"127.0.36.2"}));
        }
        QVERIFY(w.waitForHosts({"127.0.36.2"}));
        QVERIFY(w.waitForMetric("lumora_hosts_file_bad_lines", 0));
        // Listed again: its counters go on from where they were, never back.
        QVERIFY(samples(w.get("/metrics")).value(readingsOf2) > readBefore);
        // Gone: the list stays, the file is reported unreadable.
        QVERIFY(QFile::remove(file));
        QVERIFY(w.waitForMetric("lumora_hosts_file_readable", 0));
        QVERIFY(w.waitForHosts({"127.0.36.2"}));
        // Far larger than any list (a log named by mistake): not taken, the list stays.
        writeFile(file, hostsText({"127.0.36.3"}));
        // This step is needed for the one after next: the metric is still 0 from the removed file,
        // and the wait for 0 on the huge file would end at once.
        QVERIFY(w.waitForMetric("lumora_hosts_file_readable", 1));
        QVERIFY(w.waitForHosts({"127.0.36.3"}));
        QByteArray huge = "127.0.36.1\n";
        for (int i = 0; i < 400000; ++i)
            huge += "# a line of a log, not hosts\n";
        writeFile(file, huge + "127.0.36.2\n");
        QVERIFY(w.waitForMetric("lumora_hosts_file_readable", 0));
        QVERIFY(w.waitForHosts({"127.0.36.3"}));
    }

    // The service's options file, as a shell or systemd reads it: one assignment, options
    // lumoractl watch takes.
    void serviceOptions()
    {
        QProcess sh;
        // The argument after the script becomes $0, so the path needs no quoting inside it. With
        // -e, a file the shell can't read or run gives a nonzero exit.
        sh.start("sh", {"-ec", ". \"$0\"; printf %s \"$LUMORACTL_WATCH_OPTIONS\"",
                        LV_PACKAGING_DIR "/lumoractl-watch.default"});
        QVERIFY(sh.waitForFinished(10000));
        QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
        const QString options = QString::fromUtf8(sh.readAllStandardOutput());
        CliOptions o;
        QString error;
        // The options are split at spaces, so none of them may contain one or rely on quotes. The
        // hosts argument is added here and is not part of the file's options.
        QVERIFY2(parseCommandLine(QStringList{"watch", "--hosts", "f"} +
                                      options.split(' ', Qt::SkipEmptyParts),
                                  &o, &error),
                 qPrintable(error));
        QCOMPARE(o.listen, QString("127.0.0.1:12081"));
        QCOMPARE(o.everySeconds, 30);
    }

    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("not HTTP") << QByteArray("BLAH\r\n\r\n") << QByteArray("400");
        QTest::newRow("no such page")
            << QByteArray("GET /nothing HTTP/1.1\r\n\r\n") << QByteArray("404");
        QTest::newRow("a change asked for")
            << QByteArray("POST /api/fleet HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}")
            << QByteArray("404");
        QTest::newRow("head too large")
            << "GET / HTTP/1.1\r\nX-Pad: " + QByteArray(20000, 'a') + "\r\n\r\n"
            << QByteArray("431");
        // Only the length is announced and no body follows, so the refusal must come from the head
        // alone.
        QTest::newRow("body too large")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n") << QByteArray("413");
        QTest::newRow("chunked body")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("400");
        QTest::newRow("lengths that disagree")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
            << QByteArray("400");
        // A lenient parser would stop at the x, take 5 and find exactly five bytes of body, so a
        // wrong acceptance would go smoothly.
        QTest::newRow("a length that is not a number")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n12345")
            << QByteArray("400");
        // The blank line that ends the head never comes. The server has to give up by itself,
        // within the 15 s rawExchange waits.
        QTest::newRow("never whole")
            << QByteArray("GET /metrics HTTP/1.1\r\n") << QByteArray("408");
    }
    void badRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const QByteArray reply = rawExchange(watch->address, request);
        QVERIFY2(reply.startsWith("HTTP/1.1 " + status), reply.left(200).constData());
    }

    // More slow clients than the front keeps connections: a scrape is answered while they
    // are still connected, not once they have been timed out.
    void slowClients()
    {
        const int count = 300;
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        // All connections are begun before any is waited for, so they press on the server
        // together.
        for (int i = 0; i < count; ++i) {
            slow.push_back(std::make_unique<QTcpSocket>());
            slow.back()->connectToHost(watch->address, 12081);
        }
        for (auto &s : slow) {
            QVERIFY(s->waitForConnected(5000));
            // The head is left without its closing blank line, so these requests never become
            // complete.
            s->write("GET /metrics HTTP/1.1\r\nHost: x\r\n");
        }
        for (int second = 0; second < 2; ++second) {
            QTest::qWait(1000);
            // One more byte a second makes each client slow, not silent, and so tests more than an
            // idle limit.
            for (auto &s : slow)
                s->write("X");
        }
        int status = 0;
        const QByteArray text = watch->get("/metrics", &status);
        QCOMPARE(status, 200);
        QVERIFY(samples(text).contains(upKey(hung)));
        // Lets the event loop take in closes and replies that have already arrived, so the states
        // counted next are current.
        QTest::qWait(50);
        int open = 0;
        // A socket counts if it is connected and has received nothing; one that was answered with
        // an error, even if not yet closed, does not. With 256 places about 44 of the 300 give
        // way, and the limit of 200 leaves some slack.
        for (auto &s : slow)
            open += s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0;
        // Past the front's 256, the oldest were refused to make room; the rest wait on.
        QVERIFY2(open >= 200, qPrintable(QString::number(open)));
    }
};

// Qt Test needs an event loop for its waits and sockets, but no display. The include after it
// brings in the meta-object code, as the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
