#include "watch/WatchService.h"

#include <QDateTime>
#include <QSettings>
#include <algorithm>

#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/StatusTexts.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchEntries.h"
#include "watch/WatchList.h"
#include "watch/WatchLock.h"

namespace {

constexpr int kTakeOverCheckMs = 1000;
constexpr int kSaveSoonMs = 300;

// A sort as the file holds it: a column (-1 for the site's order) and an order.
void restoreSort(TTicketSearch* watch, int column, int order) {
    if (column < -1 || column > 4 || order < 0 || order > 1) return;
    watch->SortedRows()->sort(column, static_cast<Qt::SortOrder>(order));
}

}  // namespace

TWatchService::TWatchService(std::string SiteRoot, std::shared_ptr<std::mutex> SearchLock,
                             QObject* parent)
    : QObject(parent),
      FSiteRoot(std::move(SiteRoot)),
      FSearchLock(std::move(SearchLock)),
      FWatches(new TWatchList(this)) {
    FSaveSoon.setSingleShot(true);
    FSaveSoon.setInterval(kSaveSoonMs);
    connect(&FSaveSoon, &QTimer::timeout, this, &TWatchService::SaveNow);
    FTakeOver.setInterval(kTakeOverCheckMs);
    connect(&FTakeOver, &QTimer::timeout, this, &TWatchService::TryTakeOver);
    connect(FWatches, &TWatchList::WatchAdded, this, [this](TTicketSearch* watch) {
        Adopt(watch, !FMakingWatch);
        SaveSoon();
    });
    connect(FWatches, &TWatchList::WatchRemoved, this, &TWatchService::SaveSoon);
}

TWatchService::~TWatchService() {
    // A change not yet written is written now.
    if (FSaveSoon.isActive()) SaveNow();
    // The watches go first, while the store they write to is still there.
    delete FWatches;
    FWatches = nullptr;
}

TTicketSearch* TWatchService::NewSession() {
    TTicketSearch* session = FMaker ? FMaker() : new TTicketSearch(FSiteRoot, FSearchLock, this);
    // Only a watch's refresh finds new offers. Linked once, here: a session
    // watched, switched off and watched again tells of them once.
    connect(session, &TTicketSearch::NewOffers, this,
            [this, session](const std::vector<int>& rows) {
                // While another process watches the store, that one tells.
                if (!IsWatching()) return;
                TNewOffers found{session, session->Text(), {}};
                found.Offers.reserve(rows.size());
                for (const int row : rows) found.Offers.push_back(session->Rows()->Listing(row));
                emit NewOffers(found);
            });
    // Told by a search by hand too, the site's wait holds for the watches.
    connect(session, &TTicketSearch::SiteAskedToWait, this,
            [this, session](const QDateTime& until) {
                if (FWatches && FWatches->IndexOf(session) < 0) FWatches->SiteAskedToWait(until);
            });
    return session;
}

void TWatchService::Remember(TPelmoConfig& Settings, TOfferStore* Store, bool RememberWatches) {
    FSettings = &Settings;
    FStore = Store;
    FRememberWatches = RememberWatches;
    if (FStore) connect(FStore, &TOfferStore::StatusText, this, &TWatchService::StatusText);
    const std::optional<int> minutes = Settings.Stored(PelmoKeys::IntervalMinutes);
    if (RememberWatches && minutes && *minutes >= 1 && *minutes <= 1440)
        FWatches->SetInterval(std::chrono::minutes(*minutes));
}

int TWatchService::RestoreWatches() {
    if (!FSettings) return 0;
    int made = 0;
    for (const TWatchEntry& entry : ReadWatchEntries(*FSettings)) {
        if (!entry.On || FWatches->Find(entry.Text)) continue;
        if (FWatches->Count() >= TWatchList::MaxWatches) break;
        TTicketSearch* watch = NewSession();
        watch->SetText(entry.Text);
        entry.ApplyTo(*watch);
        restoreSort(watch, entry.SortColumn, entry.SortOrder);
        FMakingWatch = true;
        FWatches->Add(watch);
        FMakingWatch = false;
        ++made;
    }
    FWatches->Replan();
    return made;
}

TTicketSearch* TWatchService::AddWatch(const QString& Text) {
    if (FWatches->Count() >= TWatchList::MaxWatches || Text.isEmpty()) return nullptr;
    if (TTicketSearch* known = FWatches->Find(Text)) return known;
    TTicketSearch* watch = NewSession();
    watch->SetText(Text);
    FMakingWatch = true;
    FWatches->Add(watch);
    FMakingWatch = false;
    return watch;
}

bool TWatchService::Watch(TTicketSearch* Session) {
    return FWatches->Add(Session);  // WatchAdded adopts it, with its rows
}

void TWatchService::Unwatch(TTicketSearch* Watch) {
    FWatches->Take(Watch);
}

void TWatchService::Remove(TTicketSearch* Watch) {
    FWatches->Remove(Watch);
}

void TWatchService::Adopt(TTicketSearch* Watch, bool FromHand) {
    // Watched, switched off and watched again: linked once.
    const bool linked = Watch->property("pelmo_linked").toBool();
    Watch->setProperty("pelmo_linked", true);
    if (!linked) Link(Watch);
    if (!FStore) return;
    if (!FromHand) {
        LoadHistory(Watch);
        return;
    }
    // A search that has just become a watch brings the page it has.
    if (Watch->Rows()->rowCount() == 0) return;
    std::vector<TTicketListing> page;
    for (int row = 0; row < Watch->Rows()->rowCount(); ++row)
        page.push_back(Watch->Rows()->Listing(row));
    FStore->RecordRefresh(Watch->Text(), std::move(page), QDateTime::currentDateTimeUtc());
}

void TWatchService::Link(TTicketSearch* Watch) {
    connect(Watch, &TTicketSearch::Cleared, this, &TWatchService::SaveSoon);
    connect(Watch, &TTicketSearch::FilterTextChanged, this, &TWatchService::SaveSoon);
    connect(Watch, &TTicketSearch::SettingsChanged, this, &TWatchService::SaveSoon);
    connect(Watch->SortedRows(), &QAbstractItemModel::layoutChanged, this,
            &TWatchService::SaveSoon);
    if (!FStore) return;
    // Each refresh's page goes to the store, from the process that watches.
    connect(Watch, &TTicketSearch::PageSeen, FStore,
            [this, Watch](const std::vector<TTicketListing>& page, const QDateTime& at) {
                if (IsWatching() && FWatches->IndexOf(Watch) >= 0)
                    FStore->RecordRefresh(Watch->Text(), page, at);
            });
    connect(Watch, &TTicketSearch::PageUnchanged, FStore, [this, Watch](const QDateTime& at) {
        if (IsWatching() && FWatches->IndexOf(Watch) >= 0)
            FStore->RecordUnchanged(Watch->Text(), at);
    });
}

void TWatchService::LoadHistory(TTicketSearch* Watch) {
    // Its rows as last seen show at once; a refresh that ends first is held
    // until they are in, so that nothing seen before is told of as new.
    Watch->AwaitHistory();
    FStore->LoadHistory(Watch->Text(), Watch,
                        [Watch](const TStoredWatch& stored) { Watch->Restore(stored); });
}

int TWatchService::IntervalMinutes() const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::minutes>(FWatches->Interval()).count());
}

void TWatchService::SetIntervalMinutes(int Minutes) {
    FWatches->SetInterval(std::chrono::minutes(Minutes));
    SaveSoon();
}

QString TWatchService::ShownText() const {
    return FSettings ? FSettings->Value(PelmoKeys::ShownWatch) : QString();
}

void TWatchService::SetShownText(const QString& Text) {
    if (!FSettings || !FRememberWatches || ShownText() == Text) return;
    FSettings->Set(PelmoKeys::ShownWatch, Text);
    SaveSoon();
}

bool TWatchService::TakeWatching() {
    if (!FStore || FStore->FilePath().isEmpty()) return true;
    if (!FLock) FLock = std::make_unique<TWatchLock>(FStore->FilePath());
    const bool watching = FLock->TryTake();
    FWatches->SetHeldElsewhere(!watching);
    if (watching)
        FTakeOver.stop();
    else
        FTakeOver.start();
    return watching;
}

bool TWatchService::IsWatching() const {
    return !FLock || FLock->IsHeld() || !FTakeOver.isActive();
}

qint64 TWatchService::OtherWatcherPid() const {
    return IsWatching() ? 0 : FLock->OtherPid();
}

void TWatchService::TryTakeOver() {
    if (!TakeWatching()) return;
    // What the other process saw meanwhile is known now, not news.
    if (FStore)
        for (int i = 0; i < FWatches->Count(); ++i) LoadHistory(FWatches->At(i));
    emit WatchingChanged(true);
}

void TWatchService::SaveSoon() {
    if (FSettings && FRememberWatches) FSaveSoon.start();
}

void TWatchService::SaveNow() {
    FSaveSoon.stop();
    if (!FSettings || !FRememberWatches || !FWatches) return;
    FSettings->Set(PelmoKeys::IntervalMinutes, IntervalMinutes());
    FSettings->Set(PelmoKeys::WatchPanelShown, FWatches->Count() > 0);
    // Entries switched off stay as they were, after the watches that run.
    std::vector<TWatchEntry> entries;
    for (int i = 0; i < FWatches->Count(); ++i)
        entries.push_back(TWatchEntry::Of(*FWatches->At(i)));
    for (TWatchEntry& entry : ReadWatchEntries(*FSettings))
        if (!entry.On && !FWatches->Find(entry.Text)) entries.push_back(std::move(entry));
    WriteWatchEntries(*FSettings, entries);
    // A folder that cannot be written: watching goes on, and says once that it forgets.
    if (!FSettings->Sync() && !FSaveFailedSaid) {
        FSaveFailedSaid = true;
        emit StatusText(SettingsNotSavingText());
    }
}
