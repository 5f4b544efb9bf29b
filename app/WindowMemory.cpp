/*
 * Carries the window's state between the settings and the widgets. Restore puts the stored values
 * in first and only then starts listening for changes, so restoring doesn't itself cause a write.
 * Later changes start a short timer that ends in SaveNow, which writes all the values together.
 */
#include "app/WindowMemory.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include "search/TicketListing.h"
#include "watch/PelmoConfig.h"
#include "watch/StatusTexts.h"
#include "watch/TicketSortModel.h"

// The base class reads Parts.Window before FParts moves from Parts, as bases are initialized
// first.
TWindowMemory::TWindowMemory(TWindowParts Parts, TPelmoConfig& Settings)
    : QObject(Parts.Window), FParts(std::move(Parts)), FSettings(Settings) {
    FSaveSoon.setSingleShot(true);
    // Each change restarts the wait: changes at 0, 100 and 250 ms give one write at about 550 ms.
    FSaveSoon.setInterval(300);
    connect(&FSaveSoon, &QTimer::timeout, this, &TWindowMemory::SaveNow);
}

// Meant to be called once: a second call would repeat the connections.
void TWindowMemory::Restore() {
    if (const std::optional<QByteArray> geometry = FSettings.Stored(PelmoKeys::WindowGeometry))
        FParts.Window->restoreGeometry(*geometry);
    if (const std::optional<QString> last = FSettings.Stored(PelmoKeys::LastSearchText))
        FParts.SearchText->setText(*last);
    RestoreList();

    // From now on every change is written soon after.
    FParts.Window->installEventFilter(this);
    QHeaderView* header = FParts.List->header();
    connect(header, &QHeaderView::sectionResized, this, &TWindowMemory::SaveSoon);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TWindowMemory::SaveSoon);
    connect(FParts.SearchText, &QLineEdit::textChanged, this, &TWindowMemory::SaveSoon);
}

void TWindowMemory::RestoreList() {
    const QStringList widths = FSettings.Value(PelmoKeys::ColumnWidths);
    // A list of another length can't be matched to the columns and is ignored whole; a single bad
    // width only leaves its own column as it is.
    if (widths.size() == TTicketListing::ColumnCount)
        for (int column = 0; column < widths.size(); ++column) {
            bool ok = false;
            const int width = widths[column].toInt(&ok);
            if (ok && width >= 10 && width <= 4000) FParts.List->setColumnWidth(column, width);
        }
    const std::optional<int> column = FSettings.Stored(PelmoKeys::HandSortColumn);
    const std::optional<int> order = FSettings.Stored(PelmoKeys::HandSortOrder);
    // An unsorted model reports column -1, which SaveNow stores and this check turns down, so the
    // list then gets no sort indicator. Orders 0 and 1 are Qt's ascending and descending.
    if (column && order && *column >= 0 && *column <= 4 && (*order == 0 || *order == 1)) {
        FParts.List->header()->setSortIndicatorShown(true);
        FParts.List->header()->setSortIndicator(*column, static_cast<Qt::SortOrder>(*order));
    }
}

void TWindowMemory::SaveNow() {
    // A write still waiting is covered by this one.
    FSaveSoon.stop();
    FSettings.Set(PelmoKeys::WindowGeometry, FParts.Window->saveGeometry());
    QStringList widths;
    for (int column = 0; column < TTicketListing::ColumnCount; ++column)
        widths << QString::number(FParts.List->columnWidth(column));
    FSettings.Set(PelmoKeys::ColumnWidths, widths);
    // Asked for anew at each save, because the model behind it can change.
    const TTicketSortModel* handSort = FParts.HandSort();
    FSettings.Set(PelmoKeys::HandSortColumn, handSort->sortColumn());
    FSettings.Set(PelmoKeys::HandSortOrder, static_cast<int>(handSort->sortOrder()));
    FSettings.Set(PelmoKeys::LastSearchText, FParts.SearchText->text());
    // A folder that cannot be written: the window goes on, and says once that it forgets.
    if (!FSettings.Sync() && !FSaveFailedSaid) {
        FSaveFailedSaid = true;
        FParts.Say(SettingsNotSavingText());
    }
}

bool TWindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FParts.Window &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        SaveSoon();
    // The event is only watched, not consumed, so the window still handles it.
    return QObject::eventFilter(watched, event);
}
