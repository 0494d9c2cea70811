/*
 * Sorts the error codes of Qt's network replies and sockets into one fixed set of reasons, and
 * gives each reason its identifier and text from a single table. The two failureReasonOf()
 * overloads do the sorting: one works from the reply error alone, the other also reads the
 * socket's error text. Lookups by reason walk the table, which is short enough for a linear
 * search.
 */
#include "deviceapi/failurereason.h"

#include <QCoreApplication>

namespace
{

struct Named {
    FailureReason reason;
    const char *id;
    const char *text;
};

// The order of the rows is the order allFailureReasons() returns. None has no row, so find() gives
// nullptr for it and its identifier and text come out empty; a new reason added to the enum
// without a row here would behave the same way.
const Named names[] = {
    {FailureReason::ConnectionRefused, "connection_refused", "connection refused"},
    {FailureReason::NoRouteToHost, "no_route_to_host", "no route to host"},
    {FailureReason::NetworkUnreachable, "network_unreachable", "network unreachable"},
    {FailureReason::TimedOut, "timed_out", "timed out"},
    {FailureReason::TooManyOpenFiles, "too_many_open_files", "too many open files"},
    {FailureReason::HostNotFound, "host_not_found", "host not found"},
    {FailureReason::ConnectionClosed, "connection_closed", "connection closed by the device"},
    {FailureReason::HttpError, "http_error", "HTTP error"},
    {FailureReason::BadReply, "bad_reply", "unreadable reply"},
    {FailureReason::DeviceRefused, "device_refused", "the device refused"},
    {FailureReason::Interrupted, "interrupted", "interrupted"},
    {FailureReason::Other, "other", "other failure"},
};

const Named *find(FailureReason reason)
{
    for (const Named &n : names)
        if (n.reason == reason)
            return &n;
    return nullptr;
}

// The socket layer's own texts, as it words them in the language it was given.
bool socketSays(const QString &text, const char *words)
{
    // Tried in both forms, because the text is in the application's language when a Qt translation
    // is loaded and in English otherwise. A text that matches neither leaves the caller with
    // Other.
    return text == QCoreApplication::translate("QNativeSocketEngine", words) ||
           text == QLatin1String(words);
}

} // namespace

QList<FailureReason> allFailureReasons()
{
    QList<FailureReason> all;
    for (const Named &n : names)
        all << n.reason;
    return all;
}

QString failureReasonId(FailureReason reason)
{
    const Named *n = find(reason);
    return n ? QString::fromLatin1(n->id) : QString();
}

QString failureReasonText(FailureReason reason)
{
    const Named *n = find(reason);
    return n ? QString::fromLatin1(n->text) : QString();
}

FailureReason failureReasonOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return FailureReason::None;
    case QNetworkReply::ConnectionRefusedError:
        return FailureReason::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return FailureReason::HostNotFound;
    case QNetworkReply::TimeoutError:
        return FailureReason::TimedOut;
    case QNetworkReply::RemoteHostClosedError:
        return FailureReason::ConnectionClosed;
    case QNetworkReply::OperationCanceledError:
        return FailureReason::Interrupted;
    default:
        break;
    }
    // An HTTP status other than success comes as a content or server error, 400 as an invalid
    // operation; the other protocol errors are replies that make no sense.
    if (error == QNetworkReply::ProtocolInvalidOperationError ||
        (error >= QNetworkReply::ContentAccessDenied &&
         error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError))
        return FailureReason::HttpError;
    // ProtocolInvalidOperationError lies inside this range as well, so the HTTP test has to come
    // first, or a status of 400 would count as BadReply.
    if (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure)
        return FailureReason::BadReply;
    // UnknownNetworkError ends here, among others. A caller that still has the socket gets a finer
    // answer from the overload below.
    return FailureReason::Other;
}

FailureReason failureReasonOf(QAbstractSocket::SocketError error, const QString &errorText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return FailureReason::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return FailureReason::ConnectionClosed;
    case QAbstractSocket::HostNotFoundError:
        return FailureReason::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return FailureReason::TimedOut;
    case QAbstractSocket::SocketResourceError:
        return FailureReason::TooManyOpenFiles;
    case QAbstractSocket::NetworkError:
        // One socket code stands for several causes here, and only these three texts are told
        // apart.
        if (socketSays(errorText, "Host unreachable"))
            return FailureReason::NoRouteToHost;
        if (socketSays(errorText, "Network unreachable"))
            return FailureReason::NetworkUnreachable;
        if (socketSays(errorText, "Connection timed out"))
            return FailureReason::TimedOut;
        return FailureReason::Other;
    default:
        return FailureReason::Other;
    }
}
