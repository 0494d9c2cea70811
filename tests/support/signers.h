#pragma once

#include <QtTest>

// The update lists a reader with a key is tried with: signed with its key, with another key,
// unsigned, and signed but altered afterwards. Columns "signer" and "accepted".
inline void signerRows()
{
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right key") << "right" << true;
    QTest::newRow("wrong key") << "wrong" << false;
    QTest::newRow("unsigned") << "none" << false;
    QTest::newRow("tampered") << "tampered" << false;
}
