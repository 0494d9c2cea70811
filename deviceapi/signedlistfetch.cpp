/*
 * Runs one or two GETs side by side and joins them through a counter: client() counts a request
 * up, finish() counts it down, and the last reply decides what is delivered. The error handlers
 * only set flags, so the countdown depends on over() coming for a failed request too. Timeouts and
 * redirects must be set before get(), because client() hands them to the request as it creates it.
 */
#include "deviceapi/signedlistfetch.h"

#include "deviceapi/listsignature.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"

#include <utility>

SignedListFetch::SignedListFetch(const QByteArray &publicKey, QObject *parent)
    : QObject(parent), key(publicKey), inactivityMs(QHTTP::defaultInactivityTimeout())
{
}

void SignedListFetch::setInactivityTimeout(int ms)
{
    inactivityMs = ms;
}

void SignedListFetch::setTotalTimeout(int ms)
{
    totalMs = ms;
}

void SignedListFetch::followRedirectsRequiringOk(int redirects)
{
    maxRedirects = redirects;
}

QHTTP *SignedListFetch::client()
{
    auto *c = new QHTTP(this);
    c->setInactivityTimeout(inactivityMs);
    c->setTotalTimeout(totalMs);
    if (maxRedirects >= 0)
        c->followRedirectsRequiringOk(maxRedirects);
    ++waiting;
    return c;
}

void SignedListFetch::get(const QString &url, int requestCode)
{
    code = requestCode;
    static bool unsignedLogged = false;
    // The flag is flipped by the first keyless call; with a key the exchange is not evaluated.
    if (key.isEmpty() && !std::exchange(unsignedLogged, true))
        qCInfo(lcHttp).noquote() << "update lists are read unsigned:" << unsignedUpdatesReason();
    QHTTP *listClient = client();
    connect(listClient, &QHTTP::error, this, [this](QNetworkReply::NetworkError er, int) {
        listFailed = true;
        emit error(er, code);
    });
    connect(listClient, QOverload<QByteArray, int>::of(&QHTTP::over), this,
            [this](const QByteArray &d, int) {
                list = d;
                finish();
            });
    // Both clients are counted in waiting before either request is sent, so an early reply cannot
    // finish the join alone.
    if (!key.isEmpty()) {
        QHTTP *signatureClient = client();
        connect(signatureClient, &QHTTP::error, this,
                [this](QNetworkReply::NetworkError, int) { signatureFailed = true; });
        connect(signatureClient, QOverload<QByteArray, int>::of(&QHTTP::over), this,
                [this](const QByteArray &d, int) {
                    signature = d;
                    finish();
                });
        signatureClient->getUrl(signatureUrl(url), requestCode);
    }
    listClient->getUrl(url, requestCode);
}

void SignedListFetch::finish()
{
    // With a key waiting goes 2, 1, 0; without one it goes 1, 0.
    if (--waiting > 0)
        return;
    if (!key.isEmpty() && listFailed) {
        list.clear(); // whatever came with a failure is not the signed list
    } else if (!key.isEmpty()) {
        QString reason;
        if (signatureFailed || signature.trimmed().isEmpty())
            reason = QStringLiteral("the update list has no signature");
        else if (!listSignatureValid(list, signature, key))
            reason = QStringLiteral("the update list's signature does not match");
        if (!reason.isEmpty()) {
            qCDebug(lcHttp).noquote() << "refused:" << reason;
            list.clear();
            emit refused(reason);
        }
    }
    // Emitted on refusal as well, so the caller always sees an end.
    emit over(list, code);
    deleteLater();
}
