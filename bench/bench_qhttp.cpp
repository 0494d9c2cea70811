// 1,000 sequential device requests through QHTTP against the same requests made with a bare
// QNetworkAccessManager, both to the device simulator in the same run; and the resident
// memory after 100 and after 1,000 QHTTP requests.
#include "deviceapi/qhttp.h"
#include "support/memory.h"
#include "support/simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTextStream>

#include <cstdio>

namespace
{

const QString url = "http://127.0.0.40:12080/user/list_plant";

void viaQhttp()
{
    QEventLoop loop;
    auto *h = new QHTTP;
    QObject::connect(h, QOverload<QByteArray, int>::of(&QHTTP::over), &loop, &QEventLoop::quit);
    h->postV1(url, 6);
    loop.exec();
}

void viaBareManager(QNetworkAccessManager &nam)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"PostV1\"");
    part.setBody("1");
    multipart->append(part);
    QNetworkReply *reply = nam.post(QNetworkRequest(QUrl(url)), multipart);
    multipart->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->readAll();
    reply->deleteLater();
}

template <class F> double timeMs(int n, F f)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SimProcess sim("127.0.0.40");
    if (!sim.started()) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    QNetworkAccessManager nam;
    timeMs(50, viaQhttp);
    timeMs(50, [&] { viaBareManager(nam); });

    double bare = 1e18, client = 1e18;
    long rss100 = 0, rss1000 = 0;
    for (int round = 0; round < 3; ++round) {
        bare = qMin(bare, timeMs(1000, [&] { viaBareManager(nam); }));
        const double first = timeMs(100, viaQhttp);
        QCoreApplication::processEvents();
        rss100 = statusKb("VmRSS");
        const double rest = timeMs(900, viaQhttp);
        QCoreApplication::processEvents();
        rss1000 = statusKb("VmRSS");
        client = qMin(client, first + rest);
    }
    QTextStream out(stdout);
    out << "1000 sequential requests (best of 3)\n";
    out << "  bare QNetworkAccessManager: " << bare << " ms\n";
    out << "  QHTTP:                      " << client << " ms\n";
    out << "  ratio QHTTP / bare:         " << client / bare << " (goal <= 1.2)\n";
    out << "resident memory after 100 QHTTP requests:  " << rss100 << " kB\n";
    out << "resident memory after 1000 QHTTP requests: " << rss1000 << " kB\n";
    return 0;
}
