#pragma once

#include <QStyledItemDelegate>

// Paints the list's cells as Qt's own delegate does, with the text laid out
// once: the style's item painting lays each cell's text out three or four
// times (to size it, to see whether it fits, to elide it, to draw it), most
// of what a paint of the list costs. Background, selection and focus still
// come from the style; cells that are not one plain line of text left to
// right (several lines, an icon, a check box, an editor) are left to Qt.
class TListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
