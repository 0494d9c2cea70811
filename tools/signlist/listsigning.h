#pragma once

#include <QByteArray>

// Making Ed25519 key pairs and signing update lists, in the form listsignature.h reads.
struct SigningKeys {
    QByteArray privatePem; // PKCS #8 PEM text
    QByteArray publicKey;  // Base64 of the raw 32-byte key
};

SigningKeys makeSigningKeys();
// The public key of a private key in PEM text; empty when the text holds no Ed25519 key.
QByteArray publicKeyOf(const QByteArray &privatePem);
// Base64 text of the signature over list; empty when the key is unusable.
QByteArray signList(const QByteArray &privatePem, const QByteArray &list);
