#pragma once

#include "deviceapi/bitstext.h"

#include <QAbstractButton>
#include <QList>

// A row of check boxes as "1"/"0" text, and back (a position past the text's end unchecks).
inline QString checkedBits(const QList<QAbstractButton *> &boxes)
{
    QList<bool> bits;
    for (const QAbstractButton *b : boxes)
        bits << b->isChecked();
    return bitsText(bits);
}

inline void setCheckedBits(const QList<QAbstractButton *> &boxes, const QString &text)
{
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(bitSet(text, i));
}
