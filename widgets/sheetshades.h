#pragma once

class QWidget;

// A style sheet's background colour reaches the style of buttons, combo boxes and spin boxes
// with four shades of it (light, midlight, dark, shadow) worked out again for every paint. The
// palette that carries them is then a new copy each time, and the style, which keys the frames
// it keeps in the application's picture cache on the palette, never finds the last paint's
// frame again: every repaint adds one, until the cache is full (10 MB by default).
//
// Gives those widgets the shades beforehand, so the palette is left as it is at paint time and
// the frames are found again: all of them under the window's own style sheet (including windows
// opened later from it), and each one with a style sheet of its own.
void keepSheetShades(QWidget *window);
