#pragma once

// The result list as it shows, read through the view's own model (so in the
// order the user sorted it), and a row picked as a user picks it.
#include "PelmoMain.h"
#include "TickData.h"

#include <QAbstractItemModel>

inline int ShownRowCount(const TForm_Tickets& form) { return form.ListView1->model()->rowCount(); }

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
