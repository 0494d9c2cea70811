#include "liveroom/wssock.h"

#include "deviceapi/logging.h"
#include "liveroom/feedmessage.h"

#include <QWebSocket>

wssock::wssock(QObject *parent) : QObject(parent) {}

void wssock::open_ws(QString url)
{
    // The socket of an earlier connect is released with the new one.
    if (ws)
        ws->deleteLater();
    ws = new QWebSocket(QString(), QWebSocketProtocol::Version13);
    ws->setParent(this);
    // A gift message is a few kB; a larger one ends the connection (close code 1009) before
    // it is held in memory.
    ws->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
    ws->setMaxAllowedIncomingMessageSize(MaxMessageBytes);
    connect(ws, &QWebSocket::connected, this, &wssock::onconnect);
    connect(ws, &QWebSocket::disconnected, this, &wssock::ondisconnect);
    ws->open(QUrl(url));
}

void wssock::close_ws()
{
    // There is no socket before the first open_ws. A closed one is kept until the next open_ws
    // replaces it.
    if (ws)
        ws->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void wssock::onconnect()
{
    qCDebug(lcLiveRoom) << "onconnect";
    connect(ws, &QWebSocket::textMessageReceived, this, &wssock::onread);
}

void wssock::ondisconnect()
{
    const auto *s = qobject_cast<const QWebSocket *>(sender());
    if (s)
        qCDebug(lcLiveRoom) << "ondisconnect" << s->closeCode() << s->closeReason().left(200);
    else
        qCDebug(lcLiveRoom) << "ondisconnect";
}

void wssock::onread(QString data)
{
    QJsonObject message;
    if (!parseFeedMessage(data, message)) {
        qCDebug(lcLiveRoom) << "decode false" << cleanFeedText(data).left(200);
        return;
    }
    emit outjson(message);
}
