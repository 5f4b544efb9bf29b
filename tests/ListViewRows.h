#pragma once

// The result list as it shows, read through the view's own model (so in the
// order the user sorted it) as rows that compare whole, and a row picked and
// a header clicked as a user does.
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <optional>
#include <tuple>

#include "app/PelmoMain.h"
#include "search/TickData.h"

// One row as the list shows it: its five cells and the address of the offer
// behind it, none when the row has no record.
struct TShownRow {
    QString Title;
    QString Train;
    QString Carriage;
    QString Depart;
    QString Updated;
    std::optional<QString> Url;

    auto Tied() const { return std::tie(Title, Train, Carriage, Depart, Updated, Url); }
    bool operator==(const TShownRow& other) const { return Tied() == other.Tied(); }
    bool operator<(const TShownRow& other) const { return Tied() < other.Tied(); }
};
using TShownRows = QList<TShownRow>;

// Read in failure messages, with the Chinese as it shows.
inline char* toString(const TShownRow& row) {
    const QString text =
        QStringList{row.Title,  row.Train,   row.Carriage,
                    row.Depart, row.Updated, row.Url.value_or(QStringLiteral("no record"))}
            .join(QStringLiteral(" | "));
    return qstrdup(text.toUtf8().constData());
}

// One cell of each row, e.g. ShownColumn(rows, &TShownRow::Depart).
inline QStringList ShownColumn(const TShownRows& rows, QString TShownRow::*cell) {
    QStringList cells;
    for (const TShownRow& row : rows) cells << row.*cell;
    return cells;
}

inline TShownRows Sorted(TShownRows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline int ShownRowCount(const TForm_Tickets& form) {
    return form.ListView1->model()->rowCount();
}

inline QString ShownCell(const TForm_Tickets& form, int row, int column) {
    return form.ListView1->model()->index(row, column).data().toString();
}

inline const TTickData* ShownTickData(const TForm_Tickets& form, int row) {
    return form.TickDataAt(form.ListView1->model()->index(row, 0));
}

inline void SelectShownRow(TForm_Tickets& form, int row) {
    form.ListView1->setCurrentIndex(form.ListView1->model()->index(row, 0));
}

inline QString ShownHeader(const TForm_Tickets& form, int column) {
    return form.ListView1->model()->headerData(column, Qt::Horizontal).toString();
}

// Clicks the header of a column as a user does, `offset` pixels into it (two
// clicks at the same spot in quick succession would be taken for a double-click).
inline void ClickHeader(const TForm_Tickets& form, int column, int offset = 5) {
    QHeaderView* header = form.ListView1->header();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(column) + offset, header->height() / 2));
}
