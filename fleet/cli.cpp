/*
 * Turns lumoractl's arguments into a CliOptions, and the devices' results into the text or JSON
 * report. Parsing has two phases: the loop over the arguments collects values and notes which verb
 * each special option belongs to, then the checks after it sort the remaining words into files and
 * hosts by verb. For the text report, textReport() joins a summary() line per device with the
 * details() lines under it. Nothing here prints or contacts a device, and no state is kept between
 * calls.
 */
#include "fleet/cli.h"

#include "fleet/calendarreport.h"
#include "fleet/restorereport.h"

#include <QRegularExpression>

namespace
{

// The first plain word must be one of these. A new verb also needs a place in the usage text, in
// the "no verb given" message and, if it reports per device, in summary().
const QStringList verbs = {"status", "backup",   "restore", "sync-clock",
                           "upload", "calendar", "watch"};

// Texts from devices and backups go into one line each: line breaks and other control
// characters become spaces.
QString oneLine(QString text)
{
    // A line break inside a device's text would otherwise start a new line that could pass for
    // another device's report. The Unicode line and paragraph separators are named apart because
    // their categories are not Other_Control. Tabs become spaces too.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = ' ';
    return text;
}

QString signedSeconds(double s)
{
    // The cast cuts towards zero: 2.9 gives "+2 s" and -2.9 gives "-2 s". A minus sign comes from
    // the number itself, so only the plus has to be added.
    return QStringLiteral("%1%2 s").arg(s >= 0 ? "+" : "").arg(qint64(s));
}

} // namespace

// Defaults and limits are written out by hand here, so a change to them in the options or in
// parseCommandLine() has to be repeated in this text.
QString usageText()
{
    return QStringLiteral(
        "Usage: lumoractl [--json] [--jobs N] [--timeout SECONDS] [--hosts FILE] VERB ...\n"
        "\n"
        "Status, backup, restore, clock sync and upload across many LumoraVexa timer players.\n"
        "\n"
        "Verbs:\n"
        "  status     HOST...                      one line per device: firmware (vs_code),\n"
        "                                          serial, clock and its offset from this\n"
        "                                          machine, numbers of plans, tasks, files\n"
        "  backup     HOST -o FILE                 the device's configuration as JSON\n"
        "                                          (several hosts: -o names a folder, one\n"
        "                                          HOST_PORT.json per device)\n"
        "  restore    FILE HOST... [--dry-run] [--files DIR] [--prune] [--force]\n"
        "                                          recreate a backup's settings, plans, tasks\n"
        "                                          and alarm task on each host\n"
        "  sync-clock HOST...                      set each device's clock from this machine\n"
        "  upload     FILE... --to HOST... [--bitrate 128|64|32|keep]\n"
        "                                          encode as the window's upload buttons do\n"
        "                                          (keep: as it is), upload to every host;\n"
        "                                          a file the device lists is skipped\n"
        "  calendar   check CALENDAR               every day of the term that is not an\n"
        "                                          ordinary week day\n"
        "  calendar   apply CALENDAR HOST... [--dry-run]\n"
        "                                          make each device's plans ring by the\n"
        "                                          school calendar\n"
        "  watch      --hosts FILE [--listen ADDRESS:PORT] [--every SECONDS]\n"
        "                                          read every device of FILE every SECONDS\n"
        "                                          (default 30), following FILE as it\n"
        "                                          changes; serve /metrics (Prometheus),\n"
        "                                          /api/fleet and a status page on ADDRESS:PORT\n"
        "                                          (default 127.0.0.1:12081) until SIGTERM\n"
        "\n"
        "HOST: an IPv4 address, a bracketed IPv6 address or a name; port 12080 unless\n"
        "HOST:PORT. --hosts FILE adds one host a line (# starts a comment).\n"
        "\n"
        "Options:\n"
        "  --json               one JSON document on stdout: {verb, ok, devices: [{host, ok,\n"
        "                       error, ...}]}\n"
        "  --jobs N             devices handled at once (default 512, watch 768); no more\n"
        "                       than the limit on open files allows, as each takes up to 4\n"
        "                       connections (the soft limit is raised to the hard one at\n"
        "                       start)\n"
        "  --timeout SECONDS    a device that leaves a request unanswered this long fails\n"
        "                       (default 10)\n"
        "  --hosts FILE         read hosts from FILE\n"
        "  -o, --output FILE    backup: where to write\n"
        "  --dry-run            restore, calendar apply: send only reading requests, print\n"
        "                       what would change\n"
        "  --files DIR          restore: upload audio files named by tasks but missing on the\n"
        "                       device from DIR (DIR/NAME.mp3 for the file NAME)\n"
        "  --prune              restore: delete plans, tasks and files the backup lacks,\n"
        "                       once everything the backup holds is on the device\n"
        "  --force              restore: also onto a device whose serial is not the\n"
        "                       backup's and that holds plans, tasks or files of its own\n"
        "  --to HOST...         upload: the devices\n"
        "  --bitrate RATE       upload: 128 (default), 64, 32 kbit/s, or keep\n"
        "  --listen ADDR:PORT   watch: where to serve; it answers anyone who reaches it:\n"
        "                       give only a management network's address\n"
        "  --every SECONDS      watch: how often every device is read (default 30)\n"
        "  -h, --help           this text\n"
        "  --version            the program's version\n"
        "\n"
        "Switches (--json, --dry-run, --prune, --force) also take =yes or =no.\n"
        "\n"
        "Exit status: 0 when every device succeeded, 1 when any failed (the others still run),\n"
        "2 for a usage error. SIGINT, SIGTERM or SIGHUP: no new request is sent, those in\n"
        "flight end or time out, the report still comes and the status is 1.\n");
}

// Works on a local copy and assigns *o only just before returning true, so the caller's options
// are unchanged after a failure. Every false return has set *error first.
bool parseCommandLine(const QStringList &args, CliOptions *o, QString *error)
{
    CliOptions out;
    // Once --to is seen this stays set, so every later plain word is a host and the verb and files
    // must come before it. "--to h1 upload a.mp3" puts all three words among the hosts and ends in
    // "no verb given".
    bool afterTo = false;
    bool toGiven = false;
    bool optionsEnded = false;
    QStringList positionals;
    QStringList toHosts;
    // Each entry is the allowed verbs, a colon and the option as typed, such as
    // "restore|calendar:--dry-run". The check has to wait because options may stand before the
    // verb.
    QStringList verbOptions; // options that belong to one verb, checked once it is known
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString inlineValue;
        bool hasInline = false;
        // Only long options are split, and only at the first equals sign: "--output=a=b" gives the
        // value "a=b". A short "-o=x" stays whole and ends as an unknown option.
        if (!optionsEnded && arg.startsWith("--") && arg.contains('=')) {
            inlineValue = arg.section('=', 1);
            arg = arg.section('=', 0, 0);
            hasInline = true;
        }
        // Fetches the option's value, from behind the equals sign or else from the next argument.
        // It advances the loop's own i, so that argument is not parsed again. The next argument is
        // taken whatever it looks like: "--output --json" names a file "--json".
        auto value = [&](QString *v) {
            if (hasInline) {
                *v = inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                *error = arg + QStringLiteral(" needs a value");
                return false;
            }
            *v = args[++i];
            return true;
        };
        // A switch takes no value, or a yes/no one: "--prune=false" is no prune.
        auto flag = [&](bool *b) {
            if (!hasInline) {
                *b = true;
                return true;
            }
            static const QStringList yes = {"1", "true", "yes", "on"};
            static const QStringList no = {"0", "false", "no", "off"};
            // Case does not matter, so "--prune=No" works. An empty value, as in "--prune=", is in
            // neither list and is refused rather than taken as yes.
            const QString v = inlineValue.toLower();
            if (yes.contains(v) || no.contains(v)) {
                *b = yes.contains(v);
                return true;
            }
            *error = QStringLiteral("%1 is a switch: give it alone or as %1=yes or %1=no, not "
                                    "\"%2\"")
                         .arg(arg, inlineValue);
            return false;
        };
        // A lone "-" counts as a plain word, and so does everything after "--", even if it starts
        // with a dash.
        const bool isOption = !optionsEnded && arg.startsWith('-') && arg.size() > 1;
        if (!isOption) {
            (afterTo ? toHosts : positionals) << arg;
            continue;
        }
        QString v;
        if (arg == "--") {
            // Ends the options but not the effect of --to: if that came earlier, the words that
            // follow are still hosts.
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            if (!flag(&out.help))
                return false;
        } else if (arg == "--version") {
            if (!flag(&out.version))
                return false;
        } else if (arg == "--json") {
            if (!flag(&out.json))
                return false;
        } else if (arg == "--jobs") {
            if (!value(&v))
                return false;
            bool ok = false;
            out.jobs = v.toInt(&ok);
            // Kept beside the number because a value equal to the default could not otherwise be
            // told from one not given.
            out.jobsGiven = true;
            if (!ok || out.jobs < 1 || out.jobs > 1024) {
                *error = QStringLiteral("--jobs takes a number from 1 to 1024, not \"%1\"").arg(v);
                return false;
            }
        } else if (arg == "--timeout") {
            if (!value(&v))
                return false;
            bool ok = false;
            out.timeoutSeconds = v.toDouble(&ok);
            if (!ok || !(out.timeoutSeconds > 0) || out.timeoutSeconds > 86400 ||
                out.timeoutMs() < 1) {
                *error = QStringLiteral("--timeout takes seconds from 0.001 up, not \"%1\"").arg(v);
                return false;
            }
        } else if (arg == "--hosts") {
            if (!value(&out.hostsFile))
                return false;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(&out.output))
                return false;
            // The spelling used is kept, so a complaint names -o or --output as the user typed it.
            verbOptions << "backup:" + arg;
        } else if (arg == "--dry-run") {
            if (!flag(&out.dryRun))
                return false;
            // Noted even for "--dry-run=no": the option is refused with a verb it does not belong
            // to, whatever its value.
            verbOptions << "restore|calendar:" + arg;
        } else if (arg == "--prune") {
            if (!flag(&out.prune))
                return false;
            verbOptions << "restore:" + arg;
        } else if (arg == "--force") {
            if (!flag(&out.force))
                return false;
            verbOptions << "restore:" + arg;
        } else if (arg == "--files") {
            if (!value(&out.filesDir))
                return false;
            verbOptions << "restore:" + arg;
        } else if (arg == "--to") {
            afterTo = true;
            toGiven = true;
            verbOptions << "upload:" + arg;
        } else if (arg == "--bitrate") {
            if (!value(&out.bitrate))
                return false;
            verbOptions << "upload:" + arg;
        } else if (arg == "--listen") {
            if (!value(&out.listen))
                return false;
            verbOptions << "watch:" + arg;
        } else if (arg == "--every") {
            if (!value(&v))
                return false;
            bool ok = false;
            // Whole seconds only: toInt() refuses "1.5", which --timeout would take.
            out.everySeconds = v.toInt(&ok);
            if (!ok || out.everySeconds < 1 || out.everySeconds > 86400) {
                *error = QStringLiteral("--every takes seconds from 1 to 86400, not \"%1\"").arg(v);
                return false;
            }
            verbOptions << "watch:" + arg;
        } else {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
    }
    // Comes before the verb is looked at, so "lumoractl --help" needs no verb or host. The loop
    // has already run to its end, though, so an unknown option beside --help is still an error.
    if (out.help || out.version) {
        *o = out;
        return true;
    }
    if (positionals.isEmpty()) {
        *error = QStringLiteral(
            "no verb given (status, backup, restore, sync-clock, upload, calendar, watch)");
        return false;
    }
    out.verb = positionals.takeFirst();
    if (!verbs.contains(out.verb)) {
        *error = QStringLiteral("unknown verb \"%1\"").arg(out.verb);
        return false;
    }
    // The first misplaced option in typing order is reported. With the verb status,
    // "restore|calendar:--dry-run" is split at the colon and gives "--dry-run belongs to the verb
    // restore or calendar".
    for (const QString &vo : qAsConst(verbOptions)) {
        if (!vo.section(':', 0, 0).split('|').contains(out.verb)) {
            *error = QStringLiteral("%1 belongs to the verb %2")
                         .arg(vo.section(':', 1), vo.section(':', 0, 0).replace('|', " or "));
            return false;
        }
    }
    if (out.verb == "restore") {
        if (positionals.isEmpty()) {
            *error = QStringLiteral("restore needs a backup FILE");
            return false;
        }
        // Taking the file off the front leaves only hosts, which the general branch below picks
        // up.
        out.backupFile = positionals.takeFirst();
    }
    if (out.verb == "calendar") {
        // value(0) gives an empty text when no word follows, so a bare "calendar" gets the message
        // below instead of an index out of range.
        out.calendarAction = positionals.value(0);
        if (out.calendarAction != "check" && out.calendarAction != "apply") {
            *error = QStringLiteral("calendar is followed by check or apply");
            return false;
        }
        if (positionals.size() < 2) {
            *error = QStringLiteral("calendar %1 needs a CALENDAR file").arg(out.calendarAction);
            return false;
        }
        // With "calendar apply term.txt h1 h2" the verb is already gone: word 0 is the action,
        // word 1 the file, and mid(2) leaves h1 and h2 as hosts.
        out.calendarFile = positionals[1];
        positionals = positionals.mid(2);
        // A check involves no device, so it returns here, ahead of the test that demands a host.
        // --dry-run has to be refused by hand because the verb table allows it for calendar as a
        // whole.
        if (out.calendarAction == "check") {
            if (!positionals.isEmpty() || !out.hostsFile.isEmpty() || out.dryRun) {
                *error = QStringLiteral("calendar check takes the CALENDAR file alone");
                return false;
            }
            *o = out;
            return true;
        }
    }
    // Here the plain words are files and the hosts come from --to; for the verbs that reach the
    // other branch, the remaining plain words are the hosts.
    if (out.verb == "upload") {
        out.files = positionals;
        out.hosts = toHosts;
        if (out.files.isEmpty()) {
            *error = QStringLiteral("upload needs at least one FILE");
            return false;
        }
        // --to with no host after it passes, since --hosts FILE can supply the devices; if that is
        // missing too, the "no HOST given" test below catches it.
        if (!toGiven) {
            *error = QStringLiteral("upload needs --to HOST...");
            return false;
        }
        static const QStringList rates = {"128", "64", "32", "keep"};
        // This also tests the value a run without --bitrate has, so the default in CliOptions must
        // be one of these.
        if (!rates.contains(out.bitrate)) {
            *error =
                QStringLiteral("--bitrate is 128, 64, 32 or keep, not \"%1\"").arg(out.bitrate);
            return false;
        }
    } else {
        out.hosts = positionals;
    }
    // Hosts on the command line are refused for watch because its list of devices follows the file
    // as it changes.
    if (out.verb == "watch" && (out.hostsFile.isEmpty() || !out.hosts.isEmpty())) {
        *error = QStringLiteral("watch reads its devices from --hosts FILE alone");
        return false;
    }
    // Only the file's name is tested. The file is not opened here, so one that lists no host
    // passes this point.
    if (out.hosts.isEmpty() && out.hostsFile.isEmpty()) {
        *error = QStringLiteral("no HOST given");
        return false;
    }
    if (out.verb == "backup" && out.output.isEmpty()) {
        *error = QStringLiteral("backup needs -o FILE");
        return false;
    }
    *o = out;
    return true;
}

namespace
{

QStringList stepLines(const QStringList &steps, const QString &label)
{
    QStringList lines;
    // Both texts go in through one arg() call, so a step that itself contains "%2" is not filled
    // in a second time.
    for (const QString &s : steps)
        lines << QStringLiteral("    %1: %2").arg(label, s);
    return lines;
}

// The text after "ok" on a device's line. textReport() uses it only for a device that succeeded,
// so the branches need not deal with an error.
QString summary(const QString &verb, const QJsonObject &r)
{
    if (verb == "status") {
        QString clock = r.value("time").toString();
        // The key is tested first because a missing offset would read as 0 and claim a clock that
        // is exactly right.
        if (r.contains("clockOffsetSeconds"))
            clock += " (" + signedSeconds(r.value("clockOffsetSeconds").toDouble()) + ")";
        return QStringLiteral("vs_code %1  sn %2  clock %3  plans %4  tasks %5  files %6")
            .arg(r.value("vs_code").toString(), r.value("sn").toString(), clock)
            .arg(r.value("plans").toInt())
            .arg(r.value("tasks").toInt())
            .arg(r.value("files").toInt());
    }
    if (verb == "backup")
        return QStringLiteral("wrote %1 (%2 plans, %3 tasks, %4 files)")
                   .arg(r.value("file").toString())
                   .arg(r.value("plans").toInt())
                   .arg(r.value("tasks").toInt())
                   .arg(r.value("files").toInt()) +
               (r.contains("kept") ? "; the older backup kept as " + r.value("kept").toString()
                                   : QString());
    if (verb == "sync-clock") {
        QString t = QStringLiteral("clock set to %1").arg(r.value("set").toString());
        // Either offset may be missing, and the brackets appear only if at least one is there.
        // With 42 before and 0 after, the line ends in "(was +42 s, now +0 s)".
        QStringList offsets;
        if (r.contains("offsetBeforeSeconds"))
            offsets << "was " + signedSeconds(r.value("offsetBeforeSeconds").toDouble());
        if (r.contains("offsetAfterSeconds"))
            offsets << "now " + signedSeconds(r.value("offsetAfterSeconds").toDouble());
        if (!offsets.isEmpty())
            t += " (" + offsets.join(", ") + ")";
        return t;
    }
    if (verb == "restore") {
        const RestoreReport report = RestoreReport::read(r);
        // A dry run is counted by what it would do and a real run by what it did, so the two lists
        // must not be mixed.
        if (report.dryRun) {
            const int n = report.wouldDo.size();
            return n ? QStringLiteral("dry run: %1 change(s) would be made").arg(n)
                     : QStringLiteral("dry run: nothing would change");
        }
        const int n = report.done.size();
        return n ? QStringLiteral("restored: %1 step(s) done").arg(n)
                 : QStringLiteral("restored: nothing needed changing");
    }
    if (verb == "calendar")
        return calendarSummary(r);
    if (verb == "upload")
        return QStringLiteral("uploaded %1, skipped %2")
            .arg(r.value("uploaded").toArray().size())
            .arg(r.value("skipped").toArray().size());
    return QString();
}

// The indented lines under a device. These are produced for failed devices too, so a restore that
// stopped half way still shows which steps were done and which were not.
QStringList details(const QString &verb, const QJsonObject &r)
{
    QStringList lines;
    if (verb == "restore" || verb == "calendar") {
        const RestoreReport report = RestoreReport::read(r);
        lines << stepLines(report.wouldDo, "would");
        lines << stepLines(report.done, "done");
        lines << stepLines(report.notDone, "not done");
        for (const RestoreReport::Refusal &v : report.refused)
            lines << QStringLiteral("    refused: %1: %2").arg(v.step, v.error);
        for (const QString &m : report.missingFiles)
            lines << QStringLiteral("    missing file: %1 (named by a task; not on the device, "
                                    "not in --files)")
                         .arg(m);
        for (const QString &n : report.notes)
            lines << QStringLiteral("    note: ") + n;
    }
    // Conflicts come after the lines calendar shares with restore.
    if (verb == "calendar")
        lines << calendarDetailLines(r);
    if (verb == "upload") {
        for (const QJsonValue &v : r.value("uploaded").toArray())
            lines << QStringLiteral("    uploaded: ") + v.toString();
        for (const QJsonValue &v : r.value("skipped").toArray())
            lines << QStringLiteral("    skipped (the device lists it): ") + v.toString();
        // Each entry here is an object with a file and its error, unlike the two lists above,
        // which hold plain names.
        for (const QJsonValue &v : r.value("failedFiles").toArray())
            lines << QStringLiteral("    failed: %1: %2")
                         .arg(v.toObject().value("file").toString(),
                              v.toObject().value("error").toString());
    }
    return lines;
}

} // namespace

// Two passes: the first finds the longest host, the second pads every host to it so that the
// states line up. With hosts of 9 and 14 characters both columns are 14 wide, plus two spaces.
QString textReport(const QString &verb, const QList<QJsonObject> &results)
{
    int width = 0;
    for (const QJsonObject &r : results)
        width = qMax(width, r.value("host").toString().size());
    QString out;
    for (const QJsonObject &r : results) {
        const bool ok = r.value("ok").toBool();
        // "ok" and "FAILED" are both padded to eight characters, so the text behind them starts in
        // the same column.
        out += r.value("host").toString().leftJustified(width) + "  " +
               oneLine(ok ? QStringLiteral("ok      ") + summary(verb, r)
                          : QStringLiteral("FAILED  ") + r.value("error").toString()) +
               '\n';
        // Lines are cleaned one at a time and the line end is added afterwards, as oneLine() would
        // turn it into a space.
        for (const QString &line : details(verb, r))
            out += oneLine(line) + '\n';
    }
    return out;
}

QJsonObject jsonReport(const QString &verb, const QList<QJsonObject> &results)
{
    QJsonArray devices;
    bool ok = true;
    // One failed device makes the whole report not ok, and a result without "ok" counts as failed;
    // an empty list gives true. The results go in whole and without oneLine(), since JSON escapes
    // line breaks itself.
    for (const QJsonObject &r : results) {
        devices.append(r);
        ok = ok && r.value("ok").toBool();
    }
    return {{"verb", verb}, {"ok", ok}, {"devices", devices}};
}
