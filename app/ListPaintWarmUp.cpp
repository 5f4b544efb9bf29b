#include "app/ListPaintWarmUp.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>
#include <iterator>

#include "platform/FreedMemory.h"

namespace {

// Cells as a listing shows them: its title, train, carriage type, departure
// date and update time.
const char* const kPlainRow[] = {"转让12月29日T25次北京至上海硬卧下铺2张", "T25", "硬卧",
                                 "2026-12-29", "2026-12-15 08:30"};
const char* const kNewRow[] = {"转让1月14日Z13次上海至北京软卧上铺1张", "Z13", "软卧", "2027-01-14",
                               "2026-12-16 19:45"};

}  // namespace

void WarmUpListPaint(const QTreeView& like) {
    const int columns = like.header()->count();
    QStandardItemModel rows(0, columns);
    for (const auto* cells : {kPlainRow, kNewRow}) {
        QList<QStandardItem*> row;
        for (int column = 0; column < columns && column < int(std::size(kPlainRow)); ++column)
            row.append(new QStandardItem(QString::fromUtf8(cells[column])));
        rows.appendRow(row);
    }
    // New listings are shown in bold: that face is warmed too.
    QFont bold;
    bold.setBold(true);
    for (int column = 0; column < columns; ++column)
        rows.setData(rows.index(1, column), bold, Qt::FontRole);

    QTreeView view;
    view.setFont(like.font());
    view.setPalette(like.palette());
    view.setRootIsDecorated(like.rootIsDecorated());
    view.setItemDelegate(like.itemDelegate());  // the list's own way of painting its cells
    view.setSelectionBehavior(like.selectionBehavior());
    view.setModel(&rows);
    // Wide as the list, high enough for its header and the two rows (and a spare one).
    view.resize(like.width(), view.header()->sizeHint().height() + 3 * view.sizeHintForRow(0) + 4);
    for (int column = 0; column < columns; ++column)
        view.setColumnWidth(column, like.columnWidth(column));
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&canvas);
    ReleaseFreedMemory();
}
