#include "launcher/launcherwindow.h"

#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/signedlistfetch.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSaveFile>
#include <QSettings>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr qint64 downloadLimit = qint64(1) << 30; // a program file, not a device reply

} // namespace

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

    QSettings lm(QStringLiteral("lm.ini"), QSettings::IniFormat);
    list_url = lm.value(QStringLiteral("ALL/url")).toString();
    local_vs = lm.value(QStringLiteral("ALL/vs"), 0).toInt();
    prog_name = lm.value(QStringLiteral("ALL/name")).toString();

    list_client = new SignedListFetch(updateKey, this);
    list_client->setInactivityTimeout(inactivityMs);
    list_client->followRedirectsRequiringOk(maxRedirects);
    connect(list_client, &SignedListFetch::over, this, &LauncherWindow::hp_over);
    connect(list_client, &SignedListFetch::error, this, &LauncherWindow::error);
    connect(list_client, &SignedListFetch::error, this, [this](QNetworkReply::NetworkError er) {
        if (er == QNetworkReply::TimeoutError)
            log(QStringLiteral("The update service did not answer for %1 s.")
                    .arg(inactivityMs / 1000));
    });
    connect(list_client, &SignedListFetch::refused, this, [this](const QString &reason) {
        log(QStringLiteral("Version list refused: %1.").arg(reason));
    });
    list_client->get(list_url, 1);

    quit_timer = new QTimer(this);
    quit_timer->setSingleShot(true);
    quit_timer->setInterval(2000);
    connect(quit_timer, &QTimer::timeout, this, &LauncherWindow::timeout);
}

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
    if (list.vs == local_vs) {
        startProgram();
        return;
    }
    log(QStringLiteral("Got new Version."));
    pending.clear();
    for (int i = 0; i < list.entries.size(); ++i) {
        const VersionEntry &e = list.entries[i];
        if (!isPlainFileName(e.filename)) {
            log(QStringLiteral("Refused entry with file name \"%1\": not a plain file name.")
                    .arg(e.filename));
            anyFailed = true;
            continue;
        }
        download(i, e);
    }
    if (pending.isEmpty()) {
        if (list.entries.isEmpty())
            log(QStringLiteral("The version list names no files; starting the installed program."));
        startProgram();
    }
}

void LauncherWindow::download(int index, const VersionEntry &entry)
{
    pending.insert(index, entry.filename);
    entries.insert(index, entry);
    auto *client = new QHTTP(this);
    client->setInactivityTimeout(inactivityMs);
    client->followRedirectsRequiringOk(maxRedirects);
    client->setReplyLimit(downloadLimit);
    connect(client, QOverload<QByteArray, int, QString, QString>::of(&QHTTP::over), this,
            &LauncherWindow::over);
    connect(client, &QHTTP::error, this, &LauncherWindow::error);
    connect(client, &QHTTP::error, this,
            [this, index, name = entry.filename](QNetworkReply::NetworkError er) {
                failed.insert(index);
                if (er == QNetworkReply::TimeoutError)
                    log(QStringLiteral("Download of %1 stalled for %2 s.")
                            .arg(name)
                            .arg(inactivityMs / 1000));
            });
    client->getNamed(entry.url, index, entry.filename, entry.path);
}

bool LauncherWindow::store(const VersionEntry &entry, const QByteArray &data)
{
    if (!emptyMayReplace(entry, data, QDir::current().filePath(entry.filename))) {
        log(QStringLiteral("Empty download of %1; keeping the installed file.")
                .arg(entry.filename));
        return false;
    }
    if (!checksumMatches(entry, data)) {
        log(QStringLiteral("Checksum mismatch for %1; keeping the installed file.")
                .arg(entry.filename));
        return false;
    }
    // Written beside the old file and moved over it only when complete.
    QSaveFile file(QDir::current().filePath(entry.filename));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        log(QStringLiteral("Cannot write %1; keeping the installed file.").arg(entry.filename));
        return false;
    }
    return true;
}

void LauncherWindow::over(QByteArray data, int code, QString name, QString)
{
    if (failed.contains(code)) {
        log(QStringLiteral("Download of %1 failed; keeping the installed file.").arg(name));
        anyFailed = true;
    } else if (!store(entries.value(code), data)) {
        anyFailed = true;
    }
    pending.remove(code);
    if (!pending.isEmpty())
        return;
    log(anyFailed ? QStringLiteral("Update incomplete; starting the installed program.")
                  : QStringLiteral("All_upgraded."));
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
