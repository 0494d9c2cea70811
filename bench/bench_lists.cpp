// Filling the file list (code 4) and the task list (code 14) from device replies, against a
// bare QListWidget fill with the same texts in the same run; and the resident memory while
// a 200 MB file is uploaded.
#include "app/mainwindow.h"
#include "deviceapi/devicesession.h"
#include "deviceapi/qhttp.h"
#include "plans/tasktext.h"
#include "support/memory.h"
#include "support/simprocess.h"
#include "widgets/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextStream>

namespace
{

// Appends each name to texts in the order of the reply, so the bare fill later gets the same
// strings in the same sequence. The ".mp3" follows the Base64 text and is not encoded with it.
QByteArray fileReply(int n, QStringList &texts)
{
    QJsonArray files;
    for (int i = 0; i < n; ++i) {
        const QString name = QString("上课铃声 %1").arg(i);
        texts << name;
        files.append(
            QJsonObject{{"utf8name", name},
                        {"base64name", QString::fromLatin1(name.toUtf8().toBase64()) + ".mp3"}});
    }
    return QJsonDocument(QJsonObject{{"res", true}, {"filelist", files}})
        .toJson(QJsonDocument::Compact);
}

QByteArray taskReply(int n, QStringList &texts, const QMap<int, QJsonObject> &plans)
{
    QJsonArray tasks;
    for (int i = 0; i < n; ++i) {
        // The flags vary by index so that the rows differ: task_status is 0 for tasks 0, 3, 6 and
        // so on, isplaying holds for 0, 7, 14, and iswaring for task 5 alone.
        const QJsonObject t{{"id", i},
                            {"plantid", 2},
                            {"name", QString("任务%1").arg(i)},
                            {"starttime", "08:00:00"},
                            {"endtime", "08:45:00"},
                            {"task_status", i % 3 ? 1 : 0},
                            {"isplaying", i % 7 == 0},
                            {"iswaring", i == 5},
                            {"files", "YQ==.mp3"}};
        // Built here, outside the timed section, so the bare fill pays for list items and not for
        // composing their text.
        texts << taskListText(t, plans, true);
        tasks.append(t);
    }
    return QJsonDocument(QJsonObject{{"res", true}, {"list", tasks}})
        .toJson(QJsonDocument::Compact);
}

// Returns the quickest of three runs in milliseconds, since other load on the machine can only
// lengthen a run. Runs of 12, 9 and 10 ms give 9.
template <class F> double bestMs(F f)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

double bareFill(const QStringList &texts)
{
    QListWidget list;
    return bestMs([&] {
        // Clearing is inside the timed run: the second and third rounds also remove the items of
        // the round before.
        list.clear();
        const QIcon icon(":/quku.png");
        for (const QString &t : texts)
            list.addItem(new QListWidgetItem(icon, t));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Prompts::Recorder quiet;
    Prompts::install(&quiet);
    QTemporaryDir dir;
    // Done before the window exists, so that whatever it opens by relative path lands in the
    // temporary directory.
    QDir::setCurrent(dir.path());
    MainWindow window;
    // The id matches the plantid in taskReply, and the plans must be set before that function is
    // handed them.
    window.session()->setPlans(QJsonArray{QJsonObject{{"id", 2}, {"name", "上课"}}});
    QTextStream out(stdout);
    if (app.arguments().contains("--profile-tasks")) {
        // Only the 10,000-task fill, repeated: a run for a profiler.
        QStringList texts;
        const QByteArray body = taskReply(10000, texts, window.session()->plans());
        for (int i = 0; i < 30; ++i)
            window.hp_over(body, 14);
        return 0;
    }

    auto report = [&](const char *what, int code, int n, QByteArray body,
                      const QStringList &texts) {
        // The reply is handed straight to the window, so no network time is counted.
        const double ours = bestMs([&] { window.hp_over(body, code); });
        const double bare = bareFill(texts);
        const double parse = bestMs([&] { QHTTP::parseReply(body); });
        out << "  (a QJsonDocument of the reply alone would take " << parse << " ms)\n";
        // The goal is only printed and does not affect the exit code. With 25 ms against a bare 10
        // ms, the ratio 2.5 meets the goal for tasks (3) but misses that for files (2).
        out << what << " " << n << ": " << ours << " ms, bare fill " << bare << " ms, ratio "
            << ours / bare << " (goal <= " << (code == 14 ? 3 : 2) << ")\n";
        return ours;
    };
    for (const auto &kind :
         {QPair<const char *, int>{"files", 4}, QPair<const char *, int>{"tasks", 14}}) {
        double small = 0, large = 0;
        for (int n : {1000, 10000}) {
            // Fresh for each size, because the reply builders append: a shared list would give the
            // second bare fill 11,000 texts instead of 10,000.
            QStringList texts;
            const QByteArray body = kind.second == 4
                                        ? fileReply(n, texts)
                                        : taskReply(n, texts, window.session()->plans());
            (n == 1000 ? small : large) = report(kind.first, kind.second, n, body, texts);
        }
        out << kind.first << " growth 1000 -> 10000 items: x" << large / small
            << " (linear: x10)\n";
    }

    // Resident memory while uploading 200 MB.
    SimProcess sim("127.0.0.44");
    QFile big(dir.filePath("big.mp3"));
    big.open(QIODevice::WriteOnly);
    // 200 * 2^20 = 209,715,200 bytes, set by resizing so that the content never passes through
    // this process's memory before the baseline is read.
    big.resize(200LL << 20);
    big.close();
    const long before = statusKb("VmRSS");
    // Starts at the baseline, so the growth printed is never negative.
    long peak = before;
    bool done = false;
    auto *client = new QHTTP;
    // Memory is sampled at each progress signal, while the transfer is under way.
    QObject::connect(client, &QHTTP::uplodpros,
                     [&](qint64, qint64) { peak = qMax(peak, statusKb("VmRSS")); });
    QObject::connect(client, QOverload<QByteArray, int>::of(&QHTTP::over),
                     [&](const QByteArray &, int) { done = true; });
    client->uploadFile(sim.baseUrl() + "user/uploadfile", 2, big.fileName());
    // Sleeps between events instead of spinning, and ends only once the over signal has set done.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    out << "uploading 200 MB: resident " << before << " kB before, at most " << peak
        << " kB during (+" << (peak - before) << " kB)\n";
    return 0;
}
