#pragma once

#include "deviceapi/failurereason.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QUrl>

class HttpExchange;
class QIODevice;
class QNetworkAccessManager;
class QTimer;

// One object carries one HTTP request: the reply body is delivered once through
// over() (after error() when the transfer failed) and the object then deletes itself.
class QHTTP : public QObject
{
    Q_OBJECT
public:
    explicit QHTTP(QObject *parent = nullptr);

    // A request that makes no progress (no byte sent or received) for this long is aborted
    // and reported through error() as QNetworkReply::TimeoutError. The default applies to
    // objects made afterwards; setInactivityTimeout() changes it for this object only.
    static void setDefaultInactivityTimeout(int ms);
    static int defaultInactivityTimeout();
    void setInactivityTimeout(int ms);
    // A body larger than this is cut off: the transfer is aborted and over() delivers an empty
    // body, which no reader takes for JSON.
    static constexpr qint64 defaultReplyLimit = 16 * 1024 * 1024;
    void setReplyLimit(qint64 bytes);
    // For downloads: follow up to maxRedirects redirects to the same or a safer scheme, then
    // report any final status other than 200 as a network error (with an empty body).
    void followRedirectsRequiringOk(int maxRedirects);
    // However steady the progress, a request still running after this long is aborted as
    // with the inactivity timeout. Off unless set.
    void setTotalTimeout(int ms);
    // For downloads: the body is written to sink as it arrives, never held whole; over()
    // then delivers an empty body. A sink that refuses bytes fails the request. Not owned.
    void setBodySink(QIODevice *sink);

    void getUrl(const QString &url, int code);
    // A GET that carries a file name and a path along to the second over() signal.
    void getNamed(const QString &url, int code, const QString &name, const QString &path);
    void postV1(const QString &url, int code);
    void postId(const QString &url, int code, const QByteArray &id);
    void postPlatId(const QString &url, int code, const QByteArray &platid);
    void postPlantId(const QString &url, int code, const QByteArray &plantid);
    void postPlatName(const QString &url, int code, const QByteArray &platname);
    void postNamedField(const QString &url, int code, const QString &name, const QByteArray &value);
    void postPlatIdName(const QString &url, int code, const QByteArray &platid,
                        const QByteArray &platname);
    void postPlatDates(const QString &url, int code, const QByteArray &platid,
                       const QByteArray &startdate, const QByteArray &enddate);
    void postIdField(const QString &url, int code, const QByteArray &id, const QString &key,
                     const QByteArray &value);
    void postConfigValue(const QString &url, int code, const QString &key, const QString &value);
    void postCcc(const QString &url, int code);
    void postMixer(const QString &url, int code, const QByteArray &numid, const QByteArray &value);
    void postTask(const QString &url, int code, const QByteArray &plantid,
                  const QByteArray &playmode, const QByteArray &starttime,
                  const QByteArray &endtime, const QByteArray &files, const QByteArray &name,
                  const QByteArray &mask, const QByteArray &fenqu);
    void postFirmwareUpdate(const QString &url, int code, const QString &fileurl,
                            const QString &md5, const QString &path, const QString &isreboot,
                            int vs_code);
    void postFileName(const QString &url, int code, const QString &filename);
    void uploadFile(const QString &url, int code, const QString &path);

    // The reply envelope: {res: false} when data is not a JSON document,
    // otherwise {res: true, obj: top-level object (empty for an array)}.
    static QJsonObject parseReply(const QByteArray &data);
    // Upload progress as a whole percentage, rounded half away from zero (total > 0).
    static qint64 uploadPercent(qint64 sent, qint64 total);
    // Once error() was emitted: why, told apart more finely than error()'s code.
    FailureReason failureReason() const { return reason; }

signals:
    // over() is overloaded: connect with QOverload<QByteArray, int> (or the four-argument form).
    void over(QByteArray d, int code);
    void over(QByteArray d, int code, QString name, QString path);
    void error(QNetworkReply::NetworkError er, int code);
    void uplodpros(qint64 a, qint64 b);

private slots:
    void Error(QNetworkReply::NetworkError er);
    void Datain();
    void Dataover();
    void uplodp(qint64 a, qint64 b);

private:
    using Part = QPair<QString, QByteArray>;
    void begin(const QString &url, int code);
    QNetworkRequest prepared() const;
    void post(const QString &url, int code, const QList<Part> &parts,
              const QString &filePath = QString());
    void watch(QNetworkReply *reply);
    QNetworkAccessManager *ownManager();
    static QByteArray fileDisposition(const QString &filePath);
    // A request to an https address takes the network manager; device requests the exchange.
    void postThroughManager(const QList<Part> &parts, const QString &filePath);
    void exchangeOver();
    void deliver();
    void timedOut();
    void stopWithEmptyBody();
    bool take(const QByteArray &bytes);
    QString shownUrl() const;
    bool statusRefused();
    QUrl redirectTarget() const;

    QUrl url;
    QString name;
    QString path;
    QByteArray buffer;
    int code = 0;
    QNetworkReply *reply = nullptr;
    HttpExchange *exchange = nullptr;
    bool timedOutBody = false; // the exchange gave up waiting: what came is no reply
    QNetworkAccessManager *manager = nullptr;
    QTimer *idle = nullptr;
    QTimer *total = nullptr;
    QIODevice *sink = nullptr;
    qint64 received = 0;
    qint64 replyLimit = defaultReplyLimit;
    int maxRedirects = -1; // -1: redirects are not followed
    int redirects = 0;     // followed so far
    bool failed = false;   // error() was emitted
    FailureReason reason = FailureReason::None;
};
