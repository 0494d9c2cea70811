/*
 * Works out the four shades of a style sheet's background once and stores them in palettes. The
 * window's own sheet is read through a probe widget and applied per class to the application's
 * palettes; descendants with their own sheet are then handled one by one.
 */
#include "widgets/sheetshades.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace
{

// Matched with inherits, so subclasses such as QPushButton and QSpinBox count as well.
const char *const framedClasses[] = {"QAbstractButton", "QComboBox", "QAbstractSpinBox"};

bool isFramed(const QWidget *widget)
{
    for (const char *className : framedClasses)
        if (widget->inherits(className))
            return true;
    return false;
}

// The shades the style sheet's painting derives from a solid background.
void setShades(QPalette &palette, const QColor &background)
{
    // The factors are percentages of brightness: a value of 200 gives 230, 214, about 133 and
    // about 67.
    palette.setColor(QPalette::Light, background.lighter(115));
    palette.setColor(QPalette::Midlight, background.lighter(107));
    palette.setColor(QPalette::Dark, background.darker(150));
    palette.setColor(QPalette::Shadow, background.darker(300));
}

// The solid background a polished widget's style sheet gave the role, if any.
bool sheetBackground(const QPalette &palette, QPalette::ColorRole role, QColor *background)
{
    // The resolve mask has a bit for each role set explicitly; Button is role 1, so its bit is 2.
    // Gradients and textures are turned away because they have no single colour to shade.
    if (!(palette.resolve() & (1u << role)) || palette.brush(role).style() != Qt::SolidPattern)
        return false;
    *background = palette.color(role);
    return true;
}

} // namespace

void keepSheetShades(QWidget *window)
{
    QWidget probe;
    probe.setStyleSheet(window->styleSheet());
    // The sheet reaches the palette only on polishing, which would otherwise wait until the probe
    // is shown.
    probe.ensurePolished();
    QColor background;
    if (sheetBackground(probe.palette(), QPalette::Window, &background)) {
        for (const char *className : framedClasses) {
            // Starting from the class's current palette keeps its other roles unchanged.
            QPalette palette = QApplication::palette(className);
            setShades(palette, background);
            QApplication::setPalette(palette, className);
        }
    }
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Widgets without a sheet of their own are left to the class palettes set above.
        if (widget->styleSheet().isEmpty() || !isFramed(widget))
            continue;
        widget->ensurePolished();
        QPalette palette = widget->palette();
        if (sheetBackground(palette, QPalette::Button, &background)) {
            setShades(palette, background);
            widget->setPalette(palette);
        }
    }
}
