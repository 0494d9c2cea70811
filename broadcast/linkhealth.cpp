#include "broadcast/linkhealth.h"

#include "deviceapi/logging.h"

QString LinkHealth::stateText() const
{
    switch (state) {
    case LinkState::Connecting:
        return QStringLiteral("连接中");
    case LinkState::Connected:
        return noInput ? QStringLiteral("无音源") : QStringLiteral("已连接");
    case LinkState::Retrying:
        return QStringLiteral("重试中");
    case LinkState::Failed:
        break;
    }
    return QStringLiteral("失败：") + reason;
}

QString LinkHealth::logText() const
{
    // The lag follows from the queue: 32000 queued bytes at 16000 a second read as 2000 ms.
    return QStringLiteral("stream link %1: %2, sent %3 B, queued %4 B, lag %5 ms, reconnects %6")
        .arg(host, stateText())
        .arg(sent)
        .arg(queued)
        .arg(lagMs())
        .arg(reconnects);
}

QString failureReason(QAbstractSocket::SocketError error, const QString &errorString)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("设备关闭了连接");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到设备");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("超时");
    default:
        return errorString;
    }
}

HealthLog::HealthLog(Rows r, QObject *parent) : QObject(parent), rows(std::move(r))
{
    minute.setInterval(60 * 1000);
    // The rows are asked for at the tick, so the figures are those of that moment.
    connect(&minute, &QTimer::timeout, this, [this] {
        for (const LinkHealth &row : rows())
            qCInfo(lcBroadcast).noquote() << row.logText();
    });
    minute.start();
}

void HealthLog::changed(const LinkHealth &row)
{
    qCInfo(lcBroadcast).noquote() << row.logText();
}
