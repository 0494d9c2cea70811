// The bundled gift relay simulator: a WebSocket server that sends gift messages in the
// relay's format, on command (lines on standard input) or at a chosen rate.
//
// Commands: "gift NAME COUNT NICKNAME..." (Data as an object), "escaped NAME COUNT NICKNAME..."
// (Data as an escaped JSON string), "raw TEXT", "rate N NAME" (N gifts a second, 0 stops),
// "burst N NAME,NAME..." (N gifts at once, the names in turn), "drop" (close every connection).
// It prints "connected" and "disconnected" as clients come and go.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>
#include <unistd.h>

namespace
{

// Builds the Data part of a message. With seq 7 the avatar is 2.png and ShortId is "1007"; a count
// that is no number becomes 0.
QJsonObject giftData(const QString &name, const QString &count, const QString &nickname, int seq)
{
    return {{"User", QJsonObject{{"HeadImgUrl",
                                  "https://127.0.0.1/avatar/" + QString::number(seq % 5) + ".png"},
                                 {"Nickname", nickname},
                                 {"SecUid", "sec-" + nickname},
                                 {"ShortId", QString::number(1000 + seq)}}},
            {"GiftCount", count.toInt()},
            {"GiftName", name},
            {"ImgUrl", "https://127.0.0.1/gift/" + name + ".png"}};
}

// When escaped, Data is serialised on its own first and placed in the outer object as a string, so
// its quotes come out with backslashes and a receiver has to parse twice. Otherwise it is nested
// as a plain object.
QString message(const QJsonObject &data, bool escaped)
{
    const QJsonValue body =
        escaped ? QJsonValue(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)))
                : QJsonValue(data);
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"Type", 5}, {"Data", body}}).toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"address", "Loopback address to serve on.", "address", "127.0.0.1"});
    cli.addOption({"port", "Port.", "port", "8888"});
    cli.addOption({"rate", "Gifts a second from the start.", "n", "0"});
    cli.addOption({"gift", "Gift name for --rate.", "name", "玫瑰"});
    cli.process(app);

    QWebSocketServer server("giftrelay", QWebSocketServer::NonSecureMode);
    QList<QWebSocket *> clients;
    QTextStream out(stdout);
    if (!server.listen(QHostAddress(cli.value("address")), quint16(cli.value("port").toUInt()))) {
        QTextStream(stderr) << "cannot listen\n";
        return 1;
    }
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        QWebSocket *s = server.nextPendingConnection();
        clients << s;
        QObject::connect(s, &QWebSocket::disconnected, [&clients, &out, s] {
            clients.removeAll(s);
            s->deleteLater();
            out << "disconnected" << Qt::endl;
        });
        out << "connected" << Qt::endl;
    });
    int seq = 0;
    auto broadcast = [&](const QString &text) {
        for (QWebSocket *s : qAsConst(clients))
            s->sendTextMessage(text);
    };
    QTimer rateTimer;
    QString rateGift = cli.value("gift");
    QObject::connect(&rateTimer, &QTimer::timeout, [&] {
        ++seq;
        broadcast(
            message(giftData(rateGift, "1", "观众 " + QString::number(seq % 50), seq), seq % 2));
    });
    auto setRate = [&](int n) {
        rateTimer.stop();
        if (n > 0) {
            rateTimer.start(qMax(1, 1000 / n));
        }
    };
    setRate(cli.value("rate").toInt());

    auto run = [&](const QString &line) {
        const QStringList words = line.split(' ');
        const QString command = words.value(0);
        if ((command == "gift" || command == "escaped") && words.size() >= 4) {
            broadcast(message(giftData(words[1], words[2], words.mid(3).join(' '), ++seq),
                              command == "escaped"));
        } else if (command == "raw") {
            broadcast(line.mid(4));
        } else if (command == "rate") {
            rateGift = words.value(2, rateGift);
            setRate(words.value(1).toInt());
        } else if (command == "burst" && words.size() >= 3) {
            const QStringList names = words[2].split(',');
            for (int i = 0, n = words[1].toInt(); i < n; ++i, ++seq)
                broadcast(message(
                    giftData(names[i % names.size()], "1", "观众" + QString::number(seq % 50), seq),
                    false));
        } else if (command == "drop") {
            for (QWebSocket *s : qAsConst(clients))
                s->abort();
        }
        out << "ok " << command << Qt::endl;
    };
    // Commands arrive as lines on standard input, possibly several at once or in pieces.
    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[65536];
        const ssize_t n = ::read(fileno(stdin), buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buf, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            run(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    out << "gift relay ready on " << cli.value("address") << ':' << cli.value("port") << Qt::endl;
    return app.exec();
}
