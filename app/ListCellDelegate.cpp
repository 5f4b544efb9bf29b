#include "app/ListCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <utility>

namespace {

// What the quick path draws exactly as the style would: one line of text,
// left to right, in a text area that is the whole cell (as in a list that
// selects whole rows), so that the area does not depend on the text.
bool IsOnePlainLine(const QStyleOptionViewItem& option) {
    constexpr auto kOthers = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDecoration |
                             QStyleOptionViewItem::HasCheckIndicator;
    return !(option.features & kOthers) && !(option.state & QStyle::State_Editing) &&
           option.showDecorationSelected && option.direction == Qt::LeftToRight &&
           !option.text.contains(QChar::LineSeparator);
}

// Text on one line of the given width; the line is the layout's first.
void LayOutOneLine(QTextLayout& Layout, const QTextOption& Options, int Width) {
    Layout.setTextOption(Options);
    Layout.beginLayout();
    QTextLine line = Layout.createLine();
    line.setLineWidth(Width);
    line.setPosition(QPointF(0, 0));
    Layout.endLayout();
}

}  // namespace

void TListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (!IsOnePlainLine(cell)) return QStyledItemDelegate::paint(painter, option, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();

    // The style paints the background, the selection and the focus frame
    // around no text; the text then goes where and how it would have put it.
    const QString text = std::exchange(cell.text, QString());
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.isEmpty()) return;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                           .adjusted(margin, 0, -margin, 0);
    QPalette::ColorGroup group =
        cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setPen(cell.palette.color(
        group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // One line as wide as the cell, placed as the style places it: across by
    // the line's alignment, down by the alignment of the line's height.
    QTextOption options;
    options.setWrapMode(QTextOption::ManualWrap);
    options.setTextDirection(cell.direction);
    options.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
    QTextLayout layout(text, cell.font);
    LayOutOneLine(layout, options, area.width());
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment,
                                             layout.boundingRect().size().toSize(), area);
    const QPointF at(area.x(), placed.top());
    if (layout.lineAt(0).naturalTextWidth() > area.width()) {
        // Too wide: laid out again, cut short as the list's elide mode says.
        layout.setText(QFontMetrics(cell.font).elidedText(text, cell.textElideMode, area.width()));
        LayOutOneLine(layout, options, area.width());
    }
    layout.draw(painter, at);
    painter->restore();
}
