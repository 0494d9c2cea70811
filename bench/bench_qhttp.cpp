// One device request at a time through QHTTP, against a client that sends the same bytes in
// one write on a fresh connection, and against a bare QNetworkAccessManager (the way requests
// went before), all to the device simulator in the same run; and the resident memory after
// 100 and after 1,000 QHTTP requests.
#include "deviceapi/formdata.h"
#include "deviceapi/qhttp.h"
#include "support/memory.h"
#include "support/simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace
{

// The address and port appear again in sameBytes, viaOneWrite and the simulator's start in main;
// they have to change together.
const QString url = "http://127.0.0.40:12080/user/list_plant";

// One request on a new QHTTP object. The signal is connected before the request is posted, so the
// loop cannot miss its end.
void viaQhttp()
{
    QEventLoop loop;
    auto *h = new QHTTP;
    QObject::connect(h, QOverload<QByteArray, int>::of(&QHTTP::over), &loop, &QEventLoop::quit);
    h->postV1(url, 6);
    loop.exec();
}

// The manager comes from the caller and is shared by all calls, so it can keep its connection open
// between requests, whereas viaOneWrite connects each time.
void viaBareManager(QNetworkAccessManager &nam)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"PostV1\"");
    part.setBody("1");
    multipart->append(part);
    QNetworkReply *reply = nam.post(QNetworkRequest(QUrl(url)), multipart);
    // The multipart must outlive the sending of the request; as a child of the reply it is freed
    // together with it.
    multipart->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->readAll();
    reply->deleteLater();
}

// The request QHTTP sends, whole.
QByteArray sameBytes()
{
    // The content type and the body must come from the same form, because the header has to name
    // the boundary used in the body.
    FormData form;
    form.add("form-data; name=\"PostV1\"", "1");
    const QByteArray body = form.head() + form.tail();
    return "POST /user/list_plant HTTP/1.1\r\nHost: 127.0.0.40:12080\r\nContent-Type: " +
           form.contentType() +
           "\r\nMIME-Version: 1.0\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: Keep-Alive\r\nAccept-Encoding: gzip, deflate\r\nAccept-Language: "
           "en,*\r\nUser-Agent: Mozilla/5.0\r\n\r\n" +
           body;
}

// A fresh connection, the request in one write, the reply read to its Content-Length.
void viaOneWrite(const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost("127.0.0.40", 12080);
    s.waitForConnected(5000);
    // Turns off Nagle's algorithm, so a small segment is not held back for an acknowledgement.
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s.write(request);
    QByteArray reply;
    // The reply may come in pieces, so the whole buffer is examined again after each read until
    // header and body are complete.
    for (;;) {
        s.waitForReadyRead(5000);
        reply += s.readAll();
        const int end = reply.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        // Header names may come in any case, so the search uses a lowered copy; its offsets also
        // fit the original. 15 is the length of the searched text: with at 40 and the line's end
        // at 58, three characters are left to trim and convert.
        const int at = reply.toLower().indexOf("content-length:");
        const int length = reply.mid(at + 15, reply.indexOf('\r', at) - at - 15).trimmed().toInt();
        // The 4 is the blank line's bytes: a header ending at 120 and a length of 50 are complete
        // at 174 bytes.
        if (reply.size() >= end + 4 + length)
            return;
    }
}

// Returns the times in ascending order, not in the order of the runs, as median and the p99
// lookups need.
template <class F> QList<double> eachMs(int n, F f)
{
    QList<double> times;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times;
}

// For an even count this is the upper of the two middle values: index 50 of 100.
double median(const QList<double> &sorted)
{
    return sorted.value(sorted.size() / 2);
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
    const QByteArray request = sameBytes();
    // These results are dropped, so first-use costs of both ways stay out of the figures.
    eachMs(50, viaQhttp);
    eachMs(50, [&] { viaOneWrite(request); });

    // The 1000 requests are split to read the memory after the first 100. No other kind of request
    // runs between the two readings, so the difference belongs to 900 QHTTP requests.
    const QList<double> client = eachMs(100, viaQhttp);
    QCoreApplication::processEvents();
    const long rss100 = statusKb("VmRSS");
    const QList<double> more = eachMs(900, viaQhttp);
    QCoreApplication::processEvents();
    const long rss1000 = statusKb("VmRSS");
    const QList<double> raw = eachMs(1000, [&] { viaOneWrite(request); });
    const QList<double> bare = eachMs(100, [&] { viaBareManager(nam); });
    // Each part is sorted but their concatenation is not, so it is sorted again before the median
    // and p99 are taken.
    QList<double> all = client + more;
    std::sort(all.begin(), all.end());

    QTextStream out(stdout);
    out << "one request at a time, median (p99) per request\n";
    // For 1000 times the p99 is index 990, with nine slower requests above it.
    out << "  QHTTP (1000):                       " << median(all) << " ms ("
        << all.value(all.size() * 99 / 100) << ")\n";
    out << "  same bytes in one write (1000):     " << median(raw) << " ms ("
        << raw.value(raw.size() * 99 / 100) << ")\n";
    out << "  bare QNetworkAccessManager (100):   " << median(bare) << " ms\n";
    out << "  ratio QHTTP / one write:            " << median(all) / median(raw)
        << " (goals: QHTTP <= 2 ms, ratio <= 10)\n";
    out << "resident memory after 100 QHTTP requests:  " << rss100 << " kB\n";
    out << "resident memory after 1000 QHTTP requests: " << rss1000 << " kB\n";
    return 0;
}
