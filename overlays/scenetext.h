#pragma once

#include <QString>

// The scenes show names and remarks inside rich text of their own styling; a viewer's,
// a gift's or a device's text goes in escaped, so its markup shows as typed and never
// loads anything.
inline QString sceneText(const QString &untrusted)
{
    return untrusted.toHtmlEscaped();
}
