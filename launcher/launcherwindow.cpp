#include "launcher/launcherwindow.h"

#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/signedlistfetch.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLockFile>
#include <QMetaEnum>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

LauncherWindow::LauncherWindow(const QByteArray &updateKey, QWidget *parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(362, 244);
    setMaximumSize(362, 244);
    setWindowTitle(QStringLiteral("Starting"));
    setWindowIcon(QIcon(QStringLiteral(":/image/logo.jpg")));
    setStyleSheet(QStringLiteral("background-color: rgb(17, 62, 45);border-color: rgb(17, 62, "
                                 "45);color: rgb(255, 255, 255);"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("正在启动..."), this));
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setStyleSheet(
        QStringLiteral("color: rgb(29, 220, 0);\nbackground-color: rgb(0, 0, 0);"));
    textBrowser->setText(QStringLiteral("checking..."));
    layout->addWidget(textBrowser);
    auto *progress = new QProgressBar(this);
    progress->hide();
    layout->addWidget(progress);

    quit_timer = new QTimer(this);
    quit_timer->setSingleShot(true);
    quit_timer->setInterval(2000);
    connect(quit_timer, &QTimer::timeout, this, &LauncherWindow::timeout);

    // One launcher at a time in a folder (a double-click starts two): the other one's
    // cleanup would remove this one's downloads.
    lock = std::make_unique<QLockFile>(QDir::current().filePath(UpdateSet::lockName));
    // A live launcher keeps its lock however long the update takes (it holds the file's own
    // lock too); one older than this whose launcher is gone is taken over, even when a power
    // cut left it empty or half written.
    lock->setStaleLockTime(lockWaitMs);
    if (!lock->tryLock(lockWaitMs)) {
        log(QStringLiteral("Another Kelvane is updating this folder; it starts the program."));
        quit_timer->start();
        return;
    }
    const UpdateSet::Recovery recovery = UpdateSet::recover(QDir::current());
    for (const QString &line : recovery.log)
        log(line);
    QSettings lm(QStringLiteral("lm.ini"), QSettings::IniFormat);
    list_url = lm.value(QStringLiteral("ALL/url")).toString();
    local_vs = lm.value(QStringLiteral("ALL/vs"), 0).toInt();
    prog_name = lm.value(QStringLiteral("ALL/name")).toString();
    signedLists = !updateKey.isEmpty();
    if (!recovery.mayUpdate) {
        log(QStringLiteral("No update at this start; starting the installed program."));
        // From the event loop, as every other way to the program.
        QMetaObject::invokeMethod(this, &LauncherWindow::startProgram, Qt::QueuedConnection);
        return;
    }

    list_client = new SignedListFetch(updateKey, this);
    list_client->setInactivityTimeout(inactivityMs);
    list_client->setTotalTimeout(listLimitMs);
    list_client->followRedirectsRequiringOk(maxRedirects);
    connect(list_client, &SignedListFetch::over, this, &LauncherWindow::hp_over);
    connect(list_client, &SignedListFetch::error, this, &LauncherWindow::error);
    connect(list_client, &SignedListFetch::error, this, [this](QNetworkReply::NetworkError er) {
        if (er == QNetworkReply::TimeoutError)
            log(QStringLiteral("The update service did not answer for %1 s, or not in %2 s.")
                    .arg(inactivityMs / 1000)
                    .arg(listLimitMs / 1000));
    });
    connect(list_client, &SignedListFetch::refused, this, [this](const QString &reason) {
        log(QStringLiteral("Version list refused: %1.").arg(reason));
    });
    list_client->get(list_url, 1);
}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::log(const QString &line)
{
    textBrowser->append(line);
    qCDebug(lcLauncher).noquote() << line;
}

void LauncherWindow::startProgram()
{
    if (prog_name.isEmpty()) {
        log(QStringLiteral("No program to start (lm.ini names none)."));
    } else {
        const QString program = QDir::current().absoluteFilePath(prog_name);
        if (!QProcess::startDetached(program, {}, QDir::currentPath()))
            log(QStringLiteral("Cannot start ") + prog_name);
    }
    lock->unlock();
    quit_timer->start();
}

void LauncherWindow::hp_over(QByteArray data, int)
{
    if (data.isEmpty()) {
        log(QStringLiteral("No usable version list; starting the installed program."));
        startProgram();
        return;
    }
    log(QStringLiteral("Net worker Checking  passed."));
    const VersionList list = parseVersionList(data);
    if (!list.valid) {
        // An error page from the update server must not keep the operator from the program.
        log(QStringLiteral("The version list is not valid JSON; starting the installed program."));
        startProgram();
        return;
    }
    if (!takesVersion(list)) {
        startProgram();
        return;
    }
    log(QStringLiteral("Got new Version."));
    if (list.entries.isEmpty()) {
        log(QStringLiteral("The version list names no files; starting the installed program."));
        startProgram();
        return;
    }
    if (!namesUsable(list)) {
        startProgram();
        return;
    }
    pending.clear();
    new_vs = list.vs;
    update = std::make_unique<UpdateSet>(QDir::current());
    update->setProgramName(prog_name);
    for (int i = 0; i < list.entries.size(); ++i)
        download(i, list.entries[i]);
    if (pending.isEmpty())
        finishUpdate();
}

// The files are installed together or not at all, so one name that cannot be written refuses
// the whole list before anything is downloaded.
bool LauncherWindow::namesUsable(const VersionList &list)
{
    QSet<QString> names; // where case or the Unicode form is ignored, two names share one file
    for (const VersionEntry &e : list.entries) {
        if (!isPlainFileName(e.filename)) {
            log(QStringLiteral("Refused entry with file name \"%1\": not a plain file name; no "
                               "update.")
                    .arg(e.filename));
            return false;
        }
        if (UpdateSet::isOwnName(e.filename)) {
            log(QStringLiteral("Refused entry with file name \"%1\": a name Kelvane keeps for "
                               "itself; no update.")
                    .arg(e.filename));
            return false;
        }
        if (names.contains(sameFileKey(e.filename))) {
            log(QStringLiteral("Refused list: it names \"%1\" twice; no update.").arg(e.filename));
            return false;
        }
        names.insert(sameFileKey(e.filename));
    }
    return true;
}

// Unsigned, any other version is taken; a signed list must carry a sha256 for every file and
// may not go back below what is installed.
bool LauncherWindow::takesVersion(const VersionList &list)
{
    // With version 7 installed, an unsigned list offering 5 is taken; only an equal number stops
    // it.
    if (!signedLists)
        return list.vs != local_vs;
    // The higher of the two records counts: with 3 in lm.ini and 5 recorded by UpdateSet, a signed
    // list is judged against 5.
    const int installed = qMax(local_vs, UpdateSet::recordedVersion(QDir::current()));
    const QString refusal = signedListRefusal(list, installed);
    if (!refusal.isEmpty()) {
        log(QStringLiteral("No update: %1.").arg(refusal));
        return false;
    }
    // A list that is not refused but names the installed version brings no update, and nothing is
    // logged.
    return list.vs != installed;
}

void LauncherWindow::download(int index, const VersionEntry &entry)
{
    QString reason;
    HashingFile *sink = update->open(index, entry, &reason);
    if (!sink) {
        log(QStringLiteral("Cannot download %1: %2.").arg(entry.filename, reason));
        anyFailed = true;
        return;
    }
    pending.insert(index, entry.filename);
    auto *client = new QHTTP(this);
    client->setInactivityTimeout(inactivityMs);
    client->setTotalTimeout(downloadLimitMs);
    client->followRedirectsRequiringOk(maxRedirects);
    client->setReplyLimit(downloadCap);
    client->setBodySink(sink);
    connect(client, QOverload<QByteArray, int, QString, QString>::of(&QHTTP::over), this,
            &LauncherWindow::over);
    // Not to error(): that one speaks of the list, and a download's code may equal the list's.
    connect(client, &QHTTP::error, this,
            [this, index, name = entry.filename](QNetworkReply::NetworkError er) {
                failed.insert(
                    index, QString::fromLatin1(
                               QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(er)));
                if (er == QNetworkReply::TimeoutError)
                    log(QStringLiteral("Download of %1 stalled for %2 s, or took over %3 s.")
                            .arg(name)
                            .arg(inactivityMs / 1000)
                            .arg(downloadLimitMs / 1000));
            });
    client->getNamed(entry.url, index, entry.filename, entry.path);
}

// The downloads are written beside the installed files; what reaches over() is only the
// end of one. The program started is always the one lm.ini names.
void LauncherWindow::over(QByteArray, int code, QString name, QString)
{
    QString reason;
    if (failed.contains(code)) {
        log(QStringLiteral("Download of %1 failed (%2); keeping the installed file.")
                .arg(name, failed.value(code)));
        anyFailed = true;
    } else if (!update->check(code, &reason)) {
        log(QStringLiteral("%1 for %2; keeping the installed file.")
                .arg(reason.left(1).toUpper() + reason.mid(1), name));
        anyFailed = true;
    }
    pending.remove(code);
    if (pending.isEmpty())
        finishUpdate();
}

// Every file or none: one failure keeps the whole installed set.
void LauncherWindow::finishUpdate()
{
    QString reason;
    // Set by download() or over(). With two files good and one failed, all three are dropped.
    if (anyFailed) {
        update->discard();
        log(QStringLiteral("Update incomplete; starting the installed program."));
    } else if (!update->commit(new_vs, &reason)) {
        log(QStringLiteral("Update not installed (%1); starting the installed program.")
                .arg(reason));
    } else {
        log(QStringLiteral("All_upgraded."));
    }
    startProgram();
}

void LauncherWindow::error(QNetworkReply::NetworkError er, int code)
{
    if (code == 1 && er != QNetworkReply::HostNotFoundError)
        log(QStringLiteral("Net worker Check is not passed."));
}

void LauncherWindow::timeout()
{
    QApplication::quit();
}
