#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QTcpServer>

#include <mutex>

class QTcpSocket;

// The device's VUZIV stream service on port 23021: keeps every byte each connection sends.
// Can be told to refuse connections, to close a connection after some time, or to stop
// reading. Lives on the main thread; the HTTP front asks it through snapshot()/configure().
class StreamService : public QObject
{
    Q_OBJECT
public:
    explicit StreamService(QObject *parent = nullptr);
    bool listen(const QString &address, quint16 port);

    // Thread-safe: {"connections", "open", "bytes", "last" (base64 of the latest connection)}.
    QJsonObject snapshot(bool withBytes = true);

public slots:
    // {"refuse": bool, "closeAfterMs": int, "stopReading": bool}; also clears what was kept.
    void configure(const QJsonObject &settings);

private:
    void accept();

    QTcpServer server;
    QString address;
    quint16 port = 0;
    std::mutex mutex;
    int connections = 0;
    int open = 0;
    qint64 total = 0;
    QByteArray last;
    int closeAfterMs = 0;
    bool stopReading = false;
};
