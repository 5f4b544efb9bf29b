#include "app/WindowMemory.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTreeView>
#include <algorithm>

#include "app/PelmoMain.h"
#include "app/TicketFilterBar.h"
#include "watch/OfferStore.h"
#include "watch/StatusTexts.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchList.h"

namespace {

// A value of the file as an int within [low, high], if it is one.
std::optional<int> intIn(const QVariant& stored, int low, int high) {
    if (stored.typeId() != QMetaType::QString && stored.typeId() != QMetaType::Int)
        return std::nullopt;
    bool ok = false;
    const int value = stored.toInt(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<QString> textOf(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QString || stored.toString().isEmpty()) return std::nullopt;
    return stored.toString();
}

// A sort as the file holds it: a column (-1 for the site's order) and an order.
void restoreSort(const QVariant& column, const QVariant& order,
                 const std::function<void(int, Qt::SortOrder)>& apply) {
    const std::optional<int> c = intIn(column, -1, 4);
    const std::optional<int> o = intIn(order, 0, 1);
    if (c && o) apply(*c, static_cast<Qt::SortOrder>(*o));
}

}  // namespace

TWindowMemory::TWindowMemory(TForm_Tickets& Form, QSettings& Settings, TOfferStore* Store)
    : QObject(&Form), FForm(Form), FSettings(Settings), FStore(Store) {
    FSaveSoon.setSingleShot(true);
    FSaveSoon.setInterval(300);
    connect(&FSaveSoon, &QTimer::timeout, this, &TWindowMemory::SaveNow);
    if (FStore)
        connect(FStore, &TOfferStore::StatusText, &FForm,
                [this](const QString& text) { FForm.SetStatusText(0, text); });
}

void TWindowMemory::Restore() {
    FRestoring = true;
    if (const QVariant geometry = FSettings.value(QStringLiteral("Window/Geometry"));
        geometry.typeId() == QMetaType::QByteArray)
        FForm.restoreGeometry(geometry.toByteArray());
    if (const std::optional<int> minutes =
            intIn(FSettings.value(QStringLiteral("Watch/IntervalMinutes")), 1, 1440)) {
        const int index = FForm.Cmb_RefreshInterval->findData(*minutes);
        if (index >= 0) FForm.Cmb_RefreshInterval->setCurrentIndex(index);
    }
    if (const std::optional<QString> last =
            textOf(FSettings.value(QStringLiteral("Search/LastText"))))
        FForm.Edit_Cc->setText(*last);
    RestoreList();
    RestoreWatches();
    FRestoring = false;

    // From now on every change is written soon after.
    FForm.installEventFilter(this);
    QHeaderView* header = FForm.ListView1->header();
    connect(header, &QHeaderView::sectionResized, this, &TWindowMemory::SaveSoon);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TWindowMemory::SaveSoon);
    connect(FForm.Cmb_RefreshInterval, &QComboBox::currentIndexChanged, this,
            &TWindowMemory::SaveSoon);
    connect(FForm.Edit_Cc, &QLineEdit::textChanged, this, &TWindowMemory::SaveSoon);
    connect(FForm.Panel_Filter->Edit_Filter, &QLineEdit::textChanged, this,
            &TWindowMemory::SaveSoon);
    connect(FForm.Watches(), &TWatchList::WatchAdded, this, &TWindowMemory::WatchAdded);
    connect(FForm.Watches(), &TWatchList::WatchRemoved, this, &TWindowMemory::SaveSoon);
    for (int i = 0; i < FForm.Watches()->Count(); ++i) WatchAdded(FForm.Watches()->At(i));
}

void TWindowMemory::RestoreList() {
    const QStringList widths = FSettings.value(QStringLiteral("List/ColumnWidths")).toStringList();
    if (widths.size() == TTicketListing::ColumnCount)
        for (int column = 0; column < widths.size(); ++column)
            if (const std::optional<int> width = intIn(widths[column], 10, 4000))
                FForm.ListView1->setColumnWidth(column, *width);
    restoreSort(FSettings.value(QStringLiteral("List/SortColumn")),
                FSettings.value(QStringLiteral("List/SortOrder")),
                [this](int column, Qt::SortOrder order) {
                    if (column < 0) return;
                    FForm.ListView1->header()->setSortIndicatorShown(true);
                    FForm.ListView1->header()->setSortIndicator(column, order);
                });
}

void TWindowMemory::RestoreWatches() {
    // No more entries are read than the list holds watches: the file may say
    // any size, and one of billions would keep the window from showing.
    const int count =
        std::min(FSettings.beginReadArray(QStringLiteral("Watches")), TWatchList::MaxWatches);
    for (int i = 0; i < count; ++i) {
        FSettings.setArrayIndex(i);
        const std::optional<QString> text = textOf(FSettings.value(QStringLiteral("Text")));
        if (!text || FForm.Watches()->Find(*text)) continue;
        TTicketSearch* watch = FForm.AddWatch(*text);
        if (!watch) break;  // the list is full
        if (const std::optional<QString> words = textOf(FSettings.value(QStringLiteral("Filter"))))
            watch->SetFilterText(*words);
        restoreSort(
            FSettings.value(QStringLiteral("SortColumn")),
            FSettings.value(QStringLiteral("SortOrder")),
            [watch](int column, Qt::SortOrder order) { watch->SortedRows()->sort(column, order); });
        // Its rows as last seen show at once; the first round refreshes them.
        if (FStore) {
            watch->AwaitHistory();
            FStore->LoadHistory(*text, watch,
                                [watch](const TStoredWatch& stored) { watch->Restore(stored); });
        }
    }
    FSettings.endArray();
    FForm.Watches()->Replan();
}

void TWindowMemory::WatchAdded(TTicketSearch* Watch) {
    SaveSoon();
    connect(Watch, &TTicketSearch::Cleared, this, &TWindowMemory::SaveSoon);
    if (!FStore) return;
    // Each refresh's page goes to the store; a search that has just become a
    // watch brings the page it has.
    connect(Watch, &TTicketSearch::PageSeen, FStore,
            [this, Watch](const std::vector<TTicketListing>& page, const QDateTime& at) {
                FStore->RecordRefresh(Watch->Text(), page, at);
            });
    connect(Watch, &TTicketSearch::PageUnchanged, FStore,
            [this, Watch](const QDateTime& at) { FStore->RecordUnchanged(Watch->Text(), at); });
    if (!FRestoring && Watch->Rows()->rowCount() > 0) {
        std::vector<TTicketListing> page;
        for (int row = 0; row < Watch->Rows()->rowCount(); ++row)
            page.push_back(Watch->Rows()->Listing(row));
        FStore->RecordRefresh(Watch->Text(), std::move(page), QDateTime::currentDateTimeUtc());
    }
}

void TWindowMemory::SaveNow() {
    FSaveSoon.stop();
    FSettings.setValue(QStringLiteral("Window/Geometry"), FForm.saveGeometry());
    QStringList widths;
    for (int column = 0; column < TTicketListing::ColumnCount; ++column)
        widths << QString::number(FForm.ListView1->columnWidth(column));
    FSettings.setValue(QStringLiteral("List/ColumnWidths"), widths);
    const TTicketSortModel* handSort = FForm.HandSearch()->SortedRows();
    FSettings.setValue(QStringLiteral("List/SortColumn"), handSort->sortColumn());
    FSettings.setValue(QStringLiteral("List/SortOrder"), static_cast<int>(handSort->sortOrder()));
    FSettings.setValue(QStringLiteral("Watch/IntervalMinutes"),
                       FForm.Cmb_RefreshInterval->currentData().toInt());
    FSettings.setValue(QStringLiteral("Watch/PanelShown"), FForm.Watches()->Count() > 0);
    FSettings.setValue(QStringLiteral("Search/LastText"), FForm.Edit_Cc->text());
    FSettings.beginWriteArray(QStringLiteral("Watches"), FForm.Watches()->Count());
    for (int i = 0; i < FForm.Watches()->Count(); ++i) {
        const TTicketSearch* watch = FForm.Watches()->At(i);
        FSettings.setArrayIndex(i);
        FSettings.setValue(QStringLiteral("Text"), watch->Text());
        FSettings.setValue(QStringLiteral("Filter"), watch->FilterText());
        FSettings.setValue(QStringLiteral("On"), true);
        FSettings.setValue(QStringLiteral("SortColumn"), watch->SortedRows()->sortColumn());
        FSettings.setValue(QStringLiteral("SortOrder"),
                           static_cast<int>(watch->SortedRows()->sortOrder()));
    }
    FSettings.endArray();
    FSettings.sync();
    // A folder that cannot be written: the window goes on, and says once that it forgets.
    if (FSettings.status() != QSettings::NoError && !FSaveFailedSaid) {
        FSaveFailedSaid = true;
        FForm.SetStatusText(0, SettingsNotSavingText());
    }
}

bool TWindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FForm && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        SaveSoon();
    return QObject::eventFilter(watched, event);
}
