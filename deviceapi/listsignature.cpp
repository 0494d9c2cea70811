/*
 * Verifies an Ed25519 signature over a list's exact bytes with OpenSSL, and supplies the
 * signature's address and the key and reason text fixed at build time. Key and signature are
 * decoded from Base64 and measured before OpenSSL sees them. A failure at any step gives the same
 * answer as a wrong signature: false.
 */
#include "deviceapi/listsignature.h"

#include <QUrl>

#include <openssl/evp.h>

#include <memory>

namespace
{

// Decoding is strict, and an error gives an empty array, which then fails the length check.
QByteArray decoded(const QByteArray &base64)
{
    const auto result =
        QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

} // namespace

bool listSignatureValid(const QByteArray &list, const QByteArray &signature,
                        const QByteArray &publicKey)
{
    const QByteArray key = decoded(publicKey);
    const QByteArray sig = decoded(signature);
    if (key.size() != 32 || sig.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(key.constData()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL expects null here.
    if (!pkey || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Compared with 1 because errors can be negative, which would count as true.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()),
                            size_t(sig.size()),
                            reinterpret_cast<const unsigned char *>(list.constData()),
                            size_t(list.size())) == 1;
}

QString signatureUrl(const QString &listUrl)
{
    QUrl url = QUrl::fromUserInput(listUrl);
    // Only the path is extended, so a query stays behind it: list.json?v=2 becomes
    // list.json.sig?v=2.
    url.setPath(url.path() + QStringLiteral(".sig"));
    return url.toString();
}

QByteArray builtInUpdateKey()
{
    return QByteArrayLiteral(LV_UPDATE_PUBKEY);
}

QString unsignedUpdatesReason()
{
    return QStringLiteral(LV_UNSIGNED_UPDATES_REASON);
}
