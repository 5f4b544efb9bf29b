/*
 * Orders result rows for sorting, comparing the two date columns as points in time when both cells
 * can be read.
 */
#include "TickData.h"

#include <QDateTime>

namespace {

constexpr int kDepartDateColumn = 3;
constexpr int kUpdateTimeColumn = 4;

// The forms the site writes dates in; an invalid result when none fits.
QDateTime dateOf(const QString& text) {
    for (const QString& form : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/M/d H:mm"),
                                QStringLiteral("yyyy/M/d")}) {
        // The form must fit the whole text, so "2026-12-08" fails the two with a time and fits the
        // third.
        const QDateTime when = QDateTime::fromString(text.trimmed(), form);
        if (when.isValid()) return when;
    }
    return QDateTime();
}

}  // namespace

bool TTicketItem::operator<(const QTreeWidgetItem& other) const {
    const QTreeWidget* list = treeWidget();
    // A row outside a tree has no sort column and compares by column 0.
    const int column = list ? list->sortColumn() : 0;
    if (column == kDepartDateColumn || column == kUpdateTimeColumn) {
        const QDateTime mine = dateOf(text(column));
        const QDateTime theirs = dateOf(other.text(column));
        if (mine.isValid() && theirs.isValid()) return mine < theirs;
    }
    return QTreeWidgetItem::operator<(other);
}
