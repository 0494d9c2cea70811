#pragma once

#include <QList>
#include <QString>

// The device's masks (weekdays, output zones) as "1"/"0" text: position i is set exactly when
// character i of the text is "1".
inline QString bitsText(const QList<bool> &bits)
{
    QString out;
    for (bool b : bits)
        out += b ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

inline bool bitSet(const QString &text, int i)
{
    return i < text.size() && text[i] == QLatin1Char('1');
}
