#pragma once

#include <QColor>
#include <QString>

// "#rrggbb" in lower case; a cancelled colour dialog (an invalid colour) gives "#000000".
inline QString colorText(const QColor &c)
{
    const QColor rgb = c.isValid() ? c : QColor(0, 0, 0);
    return QStringLiteral("#%1%2%3")
        .arg(rgb.red(), 2, 16, QLatin1Char('0'))
        .arg(rgb.green(), 2, 16, QLatin1Char('0'))
        .arg(rgb.blue(), 2, 16, QLatin1Char('0'));
}
