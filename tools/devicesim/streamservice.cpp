/*
 * Accepts connections and counts what they send, with faults that can be switched on at run time.
 * Socket handlers update the counters under the mutex, and snapshot() reads them under the same
 * mutex from other threads. The fault settings are read by the handlers without it.
 */
#include "streamservice.h"

#include <QTcpSocket>
#include <QTimer>

StreamService::StreamService(QObject *parent) : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &StreamService::accept);
}

bool StreamService::listen(const QString &addr, quint16 p)
{
    address = addr;
    port = p;
    return server.listen(QHostAddress(address), port);
}

void StreamService::accept()
{
    while (QTcpSocket *s = server.nextPendingConnection()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++connections;
            ++open;
            last.clear();
        }
        if (stopReading)
            s->setReadBufferSize(1); // the peer's writes back up once the buffers are full
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            if (stopReading) {
                s->setReadBufferSize(1); // a connection already open backs up as well
                return;
            }
            const QByteArray bytes = s->readAll();
            std::lock_guard<std::mutex> lock(mutex);
            total += bytes.size();
            last += bytes;
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                --open;
            }
            s->deleteLater();
        });
        // The socket is the timer's context, so a connection that ends and is deleted earlier
        // takes its timer along.
        if (closeAfterMs > 0)
            QTimer::singleShot(closeAfterMs, s, [s] { s->close(); });
    }
}

QJsonObject StreamService::snapshot(bool withBytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    // JSON numbers are doubles, so the byte count is exact up to 2^53.
    QJsonObject o{{"connections", connections}, {"open", open}, {"bytes", double(total)}};
    if (withBytes)
        o.insert("last", QString::fromLatin1(last.toBase64()));
    return o;
}

void StreamService::configure(const QJsonObject &settings)
{
    // Set outside the lock, so this must run on the thread of the socket handlers.
    closeAfterMs = settings.value("closeAfterMs").toInt();
    stopReading = settings.value("stopReading").toBool();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // open is not reset: live connections still subtract themselves when they end, which would
        // take it below zero.
        connections = 0;
        total = 0;
        last.clear();
    }
    const bool refuse = settings.value("refuse").toBool();
    // Closing only ends listening; open connections stay. The address and port kept by listen()
    // let a later call resume.
    if (refuse && server.isListening())
        server.close();
    else if (!refuse && !server.isListening())
        server.listen(QHostAddress(address), port);
}
