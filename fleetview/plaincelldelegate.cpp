/*
 * Draws a cell in layers without asking the style to draw: the background, the elided text, then a
 * dotted frame if the cell has the focus.
 */
#include "fleetview/plaincelldelegate.h"

#include <QPainter>

namespace
{

constexpr int textMargin = 3; // as the style leaves on either side of a cell's text

} // namespace

void PlainCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const bool selected = o.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        o.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // The selection's colour takes the place of the item's own background, which is not seen while
    // the row is selected.
    if (selected)
        painter->fillRect(o.rect, o.palette.brush(group, QPalette::Highlight));
    else if (o.backgroundBrush.style() != Qt::NoBrush)
        painter->fillRect(o.rect, o.backgroundBrush);
    const QRect text = o.rect.adjusted(textMargin, 0, -textMargin, 0);
    painter->setFont(o.font);
    painter->setPen(o.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(text, int(o.displayAlignment),
                      o.fontMetrics.elidedText(o.text, o.textElideMode, text.width()));
    if (o.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(o.palette.color(group, QPalette::Text), 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
        // -1 to stay inside the cell.
        painter->drawRect(o.rect.adjusted(0, 0, -1, -1));
    }
}
