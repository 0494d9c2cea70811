#pragma once

#include <QJsonObject>
#include <QObject>

class QWebSocket;

// The gift feed: a WebSocket to the gift relay; every text message that parses becomes an
// outjson signal. Nothing is sent back.
class wssock : public QObject
{
    Q_OBJECT
public:
    // The largest message taken from the relay.
    static constexpr quint64 MaxMessageBytes = 1 << 20;

    explicit wssock(QObject *parent = nullptr);
    void open_ws(QString url);
    void close_ws();

signals:
    void outjson(QJsonObject obj);

public slots:
    void onconnect();
    void ondisconnect();
    void onread(QString data);

private:
    QWebSocket *ws = nullptr;
};
