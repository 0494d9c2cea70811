#pragma once

#include <QStyledItemDelegate>

// Paints a table's cells itself: background (the item's own, or the selection's), then the
// text in the view's colours. Under the window's style sheet every cell painted through the
// style is worked out again from the sheet's rules, which for a screenful of a large table
// held the window up for several milliseconds at each refresh.
class PlainCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
