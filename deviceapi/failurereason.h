#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QNetworkReply>
#include <QString>

// Why a request to a device failed, as a fixed set: each reason has a stable identifier (for
// machine-read reports and metric labels; never changed once published) and a short text for
// people. Anything not named here is Other.
enum class FailureReason {
    None,
    ConnectionRefused,  // the address answers, nothing listens on the port (a device starting)
    NoRouteToHost,      // the address does not answer on its network (a switched-off device)
    NetworkUnreachable, // this computer has no route to that network (off the site's network)
    TimedOut,           // no answer, or the answer stopped, within the timeout
    TooManyOpenFiles,   // this computer had no descriptor left for another connection
    HostNotFound,       // the name does not resolve
    ConnectionClosed,   // the device closed the connection before its reply was whole
    HttpError,          // the device answered with an HTTP error status
    BadReply,           // the reply is not one the device's API gives
    DeviceRefused,      // the device answered that it would not do it
    Interrupted,        // the run was cut short here
    Other,
};

// Every reason but None, in the order above.
QList<FailureReason> allFailureReasons();
// "connection_refused", "no_route_to_host", ...; empty for None.
QString failureReasonId(FailureReason reason);
// "connection refused", "no route to host", ...
QString failureReasonText(FailureReason reason);
// The reason a failed transfer stands for.
FailureReason failureReasonOf(QNetworkReply::NetworkError error);
// The reason of a socket's failure; the socket's error text tells apart the network errors
// that share one code.
FailureReason failureReasonOf(QAbstractSocket::SocketError error, const QString &errorText);
