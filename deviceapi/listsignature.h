#pragma once

#include <QByteArray>
#include <QString>

// Update lists are signed with Ed25519. The detached signature lies beside the list: its
// address is the list's address with ".sig" appended to the path, and its body is the Base64
// text of the 64-byte signature over the list's exact bytes (surrounding white space ignored).
// Public keys are the Base64 text of the raw 32-byte key.

// True only when signature is a valid signature of list under publicKey.
bool listSignatureValid(const QByteArray &list, const QByteArray &signature,
                        const QByteArray &publicKey);

QString signatureUrl(const QString &listUrl);

// The key that must have signed every update list, from the build option LV_UPDATE_PUBKEY;
// empty when the build names none (lists are then taken unsigned).
QByteArray builtInUpdateKey();

// Why this build reads update lists without a signature (its key is empty): its update
// service is on this machine, or the build was told to allow it.
QString unsignedUpdatesReason();
