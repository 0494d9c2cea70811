/*
 * Turns a snapshot of the fleet into the two texts served to programs: metrics in the Prometheus
 * text format and a JSON report. finish() stores both in the snapshot, so it has to run after the
 * other fields are filled in; a later change to them does not reach the stored texts. The metrics
 * are appended to one buffer, family by family, through the Family helper. Devices not read yet
 * are left out of the per-device series and the JSON, but still count in the fleet's size.
 * processMetrics() stands apart and describes the running process, not the snapshot.
 */
#include "fleet/watchsnapshot.h"

#include "fleet/cli.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

#ifdef Q_OS_LINUX
#include <QFile>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace
{

QByteArray seconds(double s)
{
    // Fixed notation with three decimals: 1.5 gives "1.500". The default of six significant digits
    // would turn a Unix time into something like 1.7e+09.
    return QByteArray::number(s, 'f', 3);
}

QByteArray unixSeconds(const QDateTime &t)
{
    // Dividing by 1000.0 and not 1000 keeps the milliseconds: 1700000000123 gives
    // "1700000000.123".
    return seconds(t.toMSecsSinceEpoch() / 1000.0);
}

QByteArray label(const char *name, const QString &value)
{
    // Only the value is escaped; the name must be a valid label name already.
    return QByteArray(name) + "=\"" + metricLabelValue(value).toUtf8() + '"';
}

// One family: its HELP and TYPE lines, then its samples.
class Family
{
public:
    // The constructor writes the header at once, so a family without samples still shows its HELP
    // and TYPE. All families append to the same buffer: finish one's samples before making the
    // next, or they land under the wrong header. The help text goes in as it is and must not hold
    // a line break.
    Family(QByteArray *out, const char *name, const char *type, const char *help)
        : out(out), name(name)
    {
        *out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }
    void sample(const QByteArray &labels, const QByteArray &value)
    {
        *out += name;
        // Labels come already joined by commas. Without any, the braces are left out too: "name 3"
        // against "name{host=\"a\"} 3".
        if (!labels.isEmpty())
            *out += '{' + labels + '}';
        *out += ' ' + value + '\n';
    }

private:
    // Neither pointer is owned. The buffer must outlive the Family, and so must the name, which is
    // a literal at the calls here.
    QByteArray *out;
    const char *name;
};

bool readOk(const WatchDevice &d)
{
    return d.row.state == FleetRow::Online;
}

} // namespace

QString failureLabel(FailureReason reason)
{
    // A failure counted without a reason goes under Other, so the label does not say that nothing
    // failed.
    return failureReasonId(reason == FailureReason::None ? FailureReason::Other : reason);
}

QString metricLabelValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the original text, so a backslash added for a quote or a line break is not
    // escaped in its turn. These three characters are the ones the format wants escaped in a label
    // value; a raw line break would split the sample in two.
    for (const QChar c : text) {
        if (c == '\\')
            out += QLatin1String("\\\\");
        else if (c == '"')
            out += QLatin1String("\\\"");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QByteArray metricsText(const WatchSnapshot &s)
{
    QByteArray out;
    // Only an estimate to save reallocations; a longer text still grows the buffer.
    out.reserve(512 + s.devices.size() * 900);
    // A device not read yet has no series; one that is down only its up, counts and times.
    auto perDevice =
        [&](const char *name, const char *type, const char *help,
            const std::function<void(Family &, const WatchDevice &, const QByteArray &)> &each) {
            // The header is written once and then every device's sample, since the format wants a
            // family's lines together. That is why the devices are gone through again for each
            // metric.
            Family f(&out, name, type, help);
            for (const WatchDevice &d : s.devices)
                if (d.row.state != FleetRow::Unread)
                    each(f, d, label("host", d.row.host.display()));
        };
    perDevice("lumora_device_up", "gauge", "1 when the last reading of the device succeeded.",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  f.sample(host, readOk(d) ? "1" : "0");
              });
    perDevice("lumora_device_info", "gauge",
              "The serial and firmware version the device last reported (value 1).",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  // The facts are in the labels and the value is a constant 1. A firmware change
                  // therefore starts a new series, and a device that is down has none.
                  if (readOk(d))
                      f.sample(host + ',' + label("sn", d.row.sn) + ',' +
                                   label("vs_code", d.row.vsCode),
                               "1");
              });
    perDevice("lumora_device_clock_offset_seconds", "gauge",
              "The device clock minus this machine's, at the last reading.",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  // Twelve significant digits, because the default six would round an offset of
                  // 1234567 s to 1.23457e+06. An online device whose offset is unknown gets no
                  // sample, not a 0 that would look like a correct clock.
                  if (readOk(d) && d.row.clockOffset)
                      f.sample(host, QByteArray::number(*d.row.clockOffset, 'g', 12));
              });
    perDevice("lumora_device_plans", "gauge", "Plans the device holds.",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  if (readOk(d))
                      f.sample(host, QByteArray::number(d.row.plans));
              });
    perDevice("lumora_device_tasks", "gauge", "Tasks the device holds, in all its plans.",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  if (readOk(d))
                      f.sample(host, QByteArray::number(d.row.tasks));
              });
    perDevice("lumora_device_files", "gauge", "Audio files the device lists.",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  if (readOk(d))
                      f.sample(host, QByteArray::number(d.row.files));
              });
    perDevice("lumora_device_last_success_timestamp_seconds", "gauge",
              "When the last successful reading of the device ended (Unix time).",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  // Not tied to the last reading: a device that is down keeps the time of its last
                  // success, and one that never succeeded has no sample.
                  if (d.lastSuccess.isValid())
                      f.sample(host, unixSeconds(d.lastSuccess));
              });
    perDevice("lumora_device_reading_duration_seconds", "gauge",
              "How long the last reading of the device took.",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  // A negative time stands for no measurement and is left out; 250 ms gives
                  // "0.250".
                  if (d.row.readMs >= 0)
                      f.sample(host, seconds(d.row.readMs / 1000.0));
              });
    perDevice("lumora_device_readings_total", "counter", "Readings of the device, ended.",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  f.sample(host, QByteArray::number(d.readings));
              });
    perDevice("lumora_device_failures_total", "counter",
              "Failed readings of the device, by reason (reasons seen so far).",
              [](Family &f, const WatchDevice &d, const QByteArray &host) {
                  // Only the reasons in this device's map are written, which keeps down the number
                  // of series per device. The fleet's totals below list all of them.
                  for (auto it = d.failures.begin(); it != d.failures.end(); ++it)
                      f.sample(host + ',' + label("reason", it.key()),
                               QByteArray::number(it.value()));
              });

    Family(&out, "lumora_fleet_devices", "gauge", "Devices listed in the hosts file in use.")
        .sample({}, QByteArray::number(s.devices.size()));
    Family(&out, "lumora_fleet_last_success_timestamp_seconds", "gauge",
           "When a reading of any device last succeeded (Unix time; 0: never).")
        .sample({}, s.lastSuccess.isValid() ? unixSeconds(s.lastSuccess) : "0");
    // Until a whole round has ended the value is negative, and the family is left out, header
    // included.
    if (s.roundSeconds >= 0)
        Family(&out, "lumora_fleet_round_duration_seconds", "gauge",
               "How long the last whole round of readings took.")
            .sample({}, seconds(s.roundSeconds));
    Family(&out, "lumora_fleet_reading_interval_seconds", "gauge",
           "How often every device is read.")
        .sample({}, QByteArray::number(s.everySeconds));
    Family(&out, "lumora_readings_total", "counter", "Readings of all devices, ended.")
        .sample({}, QByteArray::number(s.readings));
    Family failures(&out, "lumora_reading_failures_total", "counter",
                    "Failed readings of all devices, by reason.");
    // Each reason gets a line even when it has not occurred, as value() gives 0 for a missing key.
    // A counter that is there from 0 shows its first step, which one appearing at 1 would hide.
    for (FailureReason reason : allFailureReasons()) {
        const QString id = failureReasonId(reason);
        failures.sample(label("reason", id), QByteArray::number(s.failures.value(id)));
    }
    Family(&out, "lumora_hosts_file_readable", "gauge",
           "0 when the hosts file could not be read (the last list is kept).")
        .sample({}, s.hostsReadable ? "1" : "0");
    Family(&out, "lumora_hosts_file_bad_lines", "gauge",
           "Lines of the hosts file that are not hosts (while any, the last good list is kept).")
        .sample({}, QByteArray::number(s.badLines.size()));
    return out;
}

QByteArray processMetrics(qint64 startedSecs)
{
    QByteArray out;
    Family(&out, "process_start_time_seconds", "gauge", "When the process started (Unix time).")
        .sample({}, QByteArray::number(startedSecs));
#ifdef Q_OS_LINUX
    rusage use{};
    // When the call fails, the metric is left out; a counter reported as 0 would look like a
    // restart.
    if (::getrusage(RUSAGE_SELF, &use) == 0) {
        // Seconds and microseconds are summed apart, and the division carries over: 2.6 s user and
        // 1.5 s system make 3 + 1100000 / 1e6 = 4.1.
        const double cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        Family(&out, "process_cpu_seconds_total", "counter",
               "Processor time used, user and system.")
            .sample({}, seconds(cpu));
    }
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        // statm counts in pages, and its second field is the resident set: 2500 pages of 4096
        // bytes are 10240000. The size test keeps an empty or short read from indexing past the
        // list.
        const QList<QByteArray> pages = statm.readAll().split(' ');
        if (pages.size() > 1)
            Family(&out, "process_resident_memory_bytes", "gauge", "Resident memory.")
                .sample({}, QByteArray::number(pages[1].toLongLong() * ::sysconf(_SC_PAGESIZE)));
    }
#endif
    return out;
}

QByteArray fleetJson(const WatchSnapshot &s)
{
    QList<QJsonObject> records;
    for (const WatchDevice &d : s.devices) {
        // A device not read yet has no record to report, so the list can be shorter than the hosts
        // file.
        if (d.row.state == FleetRow::Unread)
            continue;
        // A copy, so that readAt goes into the report and not into the snapshot's own record. An
        // entry of that name already there would be replaced.
        QJsonObject r = d.row.record;
        // In UTC, so the text ends in Z and does not depend on this machine's time zone.
        r.insert("readAt", d.row.updated.toUTC().toString(Qt::ISODateWithMs));
        records << r;
    }
    return QJsonDocument(jsonReport(QStringLiteral("status"), records)).toJson();
}

void WatchSnapshot::finish()
{
    // Neither text is made from the other or from its own old value, so the order does not matter
    // and a second call simply builds both anew. The :: is needed because the member fleetJson
    // hides the function of that name.
    metrics = metricsText(*this);
    fleetJson = ::fleetJson(*this);
}
