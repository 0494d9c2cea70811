#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a scan of the device's mixer dump found: widget names of the mixer page and values.
struct MixerScan {
    bool tooShort = false; // 500 bytes or fewer: nothing to read
    QList<QPair<QString, int>> readings;
};

// Splits the dump at "Simple" (up to the first NUL) and reads each control block by the
// first marker it contains. A block with fewer tokens than the one read leaves that slider
// alone.
MixerScan scanMixerDump(const QByteArray &dump);

// Token n of a block: line breaks removed, split at every single blank (empty pieces kept),
// read as a decimal integer (0 when it is not a number); false when there is no token n.
bool mixerToken(const QString &block, int n, int &value);
