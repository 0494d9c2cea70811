#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The command line of lumoractl, read without touching a file or a device.
struct CliOptions {
    bool help = false;
    bool version = false;
    bool json = false;
    // Devices handled at once: a fleet of 500 slow devices is read in one go, taking little more
    // than one device.
    static constexpr int defaultJobs = 512;
    // watch: a round reads the whole fleet, thousands of devices, every few seconds.
    static constexpr int watchJobs = 768;
    int jobs = defaultJobs;
    bool jobsGiven = false; // --jobs was on the command line
    double timeoutSeconds = 10;
    int timeoutMs() const { return int(qRound64(timeoutSeconds * 1000)); }
    QString hostsFile;
    QString verb; // status, backup, restore, sync-clock, upload, calendar, watch
    QStringList hosts;
    QString output;     // backup -o
    QString backupFile; // restore FILE
    bool dryRun = false;
    QString filesDir;
    bool prune = false;
    bool force = false;
    QStringList files;      // upload FILE...
    QString calendarAction; // calendar check or apply
    QString calendarFile;
    QString bitrate = QStringLiteral("128");
    // watch: where it serves, how often it reads every device
    static constexpr const char *defaultListen = "127.0.0.1:12081";
    QString listen = QString::fromLatin1(defaultListen);
    int everySeconds = 30;
};

// False with *error set for a usage error (exit status 2).
bool parseCommandLine(const QStringList &arguments, CliOptions *out, QString *error);

QString usageText();

// The report of a verb: text, one line per device (indented detail lines may follow) in the
// order given, and the --json document {verb, ok, devices [...]}.
QString textReport(const QString &verb, const QList<QJsonObject> &results);
QJsonObject jsonReport(const QString &verb, const QList<QJsonObject> &results);
