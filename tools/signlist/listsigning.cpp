/*
 * Converts between PEM text, Ed25519 keys and Base64 text through OpenSSL's EVP interface.
 * publicKeyOf and signList each parse the private key afresh through readKey, so nothing is kept
 * between calls. makeSigningKeys and publicKeyOf share rawPublic, which gives a new key and a
 * reread one the same public text.
 */
#include "listsigning.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace
{

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key readKey(const QByteArray &pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()),
                                                  &BIO_free);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
            &EVP_PKEY_free);
    // The PEM reader accepts other key types too, such as RSA. Dropping them here lets callers
    // test only for null.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

QByteArray rawPublic(EVP_PKEY *key)
{
    // size goes in as the buffer's capacity and comes back as the length written. The 32 raw bytes
    // become 44 Base64 characters.
    QByteArray raw(32, '\0');
    size_t size = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
        return QByteArray();
    return raw.left(int(size)).toBase64();
}

} // namespace

SigningKeys makeSigningKeys()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!key)
        return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    // data points into memory the BIO owns, so the bytes must be copied into the QByteArray before
    // bio is released.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {QByteArray(data, int(size)), rawPublic(key.get())};
}

QByteArray publicKeyOf(const QByteArray &privatePem)
{
    const Key key = readKey(privatePem);
    return key ? rawPublic(key.get()) : QByteArray();
}

QByteArray signList(const QByteArray &privatePem, const QByteArray &list)
{
    const Key key = readKey(privatePem);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, and OpenSSL refuses an explicit one
    // here.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return QByteArray();
    QByteArray sig(64, '\0');
    size_t size = size_t(sig.size());
    // Ed25519 signs the whole message in one call, with no update and final steps. The 64-byte
    // signature becomes 88 Base64 characters.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &size,
                       reinterpret_cast<const unsigned char *>(list.constData()),
                       size_t(list.size())) != 1)
        return QByteArray();
    return sig.left(int(size)).toBase64();
}
