#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The stream's rate: 128 kbit/s of MP3.
constexpr qint64 StreamBytesPerSecond = 16000;

enum class LinkState { Connecting, Connected, Retrying, Failed };

// How one device's stream link fares.
struct LinkHealth {
    QString host;
    LinkState state = LinkState::Connecting;
    QString reason;       // why it is down, with Failed
    qint64 sent = 0;      // bytes the device acknowledged, over all its connections
    qint64 queued = 0;    // bytes written it has not acknowledged: the socket's and the system's
    int reconnects = 0;   // connection attempts after the first
    bool noInput = false; // connected, but the capture is lost: no sound goes out

    // The audio on its way: captured, not yet acknowledged by the device. What the device
    // holds in its own receive buffer, unplayed, cannot be seen from here.
    int lagMs() const { return int(queued * 1000 / StreamBytesPerSecond); }
    // "连接中", "已连接", "无音源", "重试中", "失败：<reason>"
    QString stateText() const;
    // One log line of all the figures.
    QString logText() const;
};

// Why a link went down, as its health row says it.
QString failureReason(QAbstractSocket::SocketError error, const QString &errorString);

// Logs the links' figures under lumora.broadcast: every row once a minute, and a row
// whenever its link changes state.
class HealthLog : public QObject
{
    Q_OBJECT
public:
    using Rows = std::function<QList<LinkHealth>()>;
    explicit HealthLog(Rows rows, QObject *parent = nullptr);
    void changed(const LinkHealth &row);

private:
    Rows rows;
    QTimer minute;
};
