#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>

class QHTTP;

// Fetches an update list (a plain GET) and, when a public key is set, its detached signature
// beside it. over() delivers the list only when the signature verifies under the key;
// otherwise refused() tells why and over() delivers an empty body, as for a failed request.
// Without a key the list is delivered as it came, which is logged once per process with the
// reason. Deletes itself after over().
class SignedListFetch : public QObject
{
    Q_OBJECT
public:
    explicit SignedListFetch(const QByteArray &publicKey, QObject *parent = nullptr);

    // Applied to both requests; see QHTTP.
    void setInactivityTimeout(int ms);
    void setTotalTimeout(int ms);
    void followRedirectsRequiringOk(int maxRedirects);
    void get(const QString &url, int code);

signals:
    void over(QByteArray d, int code);
    void error(QNetworkReply::NetworkError er, int code); // of the list request
    void refused(QString reason);

private:
    QHTTP *client();
    void finish();

    QByteArray key;
    int code = 0;
    int inactivityMs;
    int totalMs = 0;
    int maxRedirects = -1;
    int waiting = 0;
    bool listFailed = false;
    bool signatureFailed = false;
    QByteArray list;
    QByteArray signature;
};
