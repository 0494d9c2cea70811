// Kelvane updating one large file over loopback: its peak resident memory, and the time the
// update takes. The update service is this program, which makes the file's bytes as it sends
// them, so it holds no copy either.
//   bench_download [--megabytes N] (default 500)
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace
{

constexpr int Block = 1024 * 1024;

// The file's n-th megabyte: not compressible, the same on every call.
QByteArray block(qint64 n)
{
    QByteArray b(Block, '\0');
    quint64 x = 0x9E3779B97F4A7C15ULL * quint64(n + 1);
    for (int i = 0; i < Block; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(b.data() + i, &x, 8);
    }
    return b;
}

// The peak resident memory (VmHWM) of a process, in kB; -1 when it cannot be read.
long peakOf(qint64 pid)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Serves the version list and the file, one block at a time as the connection drains.
class Service : public QObject
{
public:
    explicit Service(qint64 blocks) : blocks(blocks)
    {
        server.listen(QHostAddress("127.0.0.91"));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
        });
    }
    QString base() const { return QString("http://127.0.0.91:%1").arg(server.serverPort()); }
    QByteArray list;

private:
    void answer(QTcpSocket *s)
    {
        const QByteArray request = s->readAll();
        if (!request.startsWith("GET /files/")) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(list.size()) +
                     "\r\nConnection: close\r\n\r\n" + list);
            s->disconnectFromHost();
            return;
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 QByteArray::number(blocks * Block) + "\r\nConnection: close\r\n\r\n");
        auto *next = new qint64(0);
        connect(s, &QObject::destroyed, [next] { delete next; });
        auto pump = [this, s, next] {
            while (*next < blocks && s->bytesToWrite() < 4 * Block)
                s->write(block((*next)++));
            if (*next == blocks && s->bytesToWrite() == 0)
                s->disconnectFromHost();
        };
        connect(s, &QTcpSocket::bytesWritten, this, pump);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        pump();
    }

    QTcpServer server;
    qint64 blocks;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf("--megabytes");
    const qint64 blocks = at > 0 ? args.value(at + 1).toLongLong() : 500;
    QTextStream out(stdout);

    QCryptographicHash sha(QCryptographicHash::Sha256);
    for (qint64 i = 0; i < blocks; ++i)
        sha.addData(block(i));
    const QString sha256 = sha.result().toHex();

    QTemporaryDir dir;
    Service server(blocks);
    server.list =
        QJsonDocument(QJsonObject{{"vs", 7},
                                  {"updateary",
                                   QJsonArray{QJsonObject{{"url", server.base() + "/files/big.bin"},
                                                          {"path", "./"},
                                                          {"filename", "big.bin"},
                                                          {"sha256", sha256}}}}})
            .toJson(QJsonDocument::Compact);

    QFile lm(dir.filePath("lm.ini"));
    lm.open(QIODevice::WriteOnly);
    lm.write("[ALL]\nurl=" + server.base().toUtf8() + "/getvs/rividavo.php\nvs=6\nname=none\n");
    lm.close();

    QProcess kelvane;
    kelvane.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "lumora.http.debug=false");
    kelvane.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    kelvane.start(LV_KELVANE, QStringList());
    QObject::connect(&kelvane, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &app,
                     &QCoreApplication::quit);
    // Kelvane's own peak, read until it ends (it waits 2 s after the update, so the last
    // reading is taken when all is done).
    long peakKb = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const long kb = peakOf(kelvane.processId());
        if (kb > 0)
            peakKb = kb;
    });
    watch.start(50);
    app.exec();
    const qint64 ms = t.elapsed();

    const bool installed = QFileInfo(dir.filePath("big.bin")).size() == blocks * Block;
    out << "Kelvane, one file of " << blocks
        << " MB over loopback: " << (installed ? "installed" : "NOT installed") << " in "
        << ms / 1000.0 << " s, peak " << peakKb / 1024 << " MB resident\n";
    if (!installed)
        out << kelvane.readAllStandardError();
    return installed ? 0 : 1;
}
