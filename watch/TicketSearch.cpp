#include "watch/TicketSearch.h"

#include <QTime>
#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/Cp936.h"
#include "search/SearchChannel.h"
#include "search/SearchRequest.h"
#include "search/SearchThread.h"
#include "search/SearchWorkers.h"
#include "watch/OfferNews.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSortModel.h"

TTicketSearch::TTicketSearch(std::string SiteRoot, std::shared_ptr<std::mutex> SearchLock,
                             QObject* parent)
    : QObject(parent),
      FSiteRoot(std::move(SiteRoot)),
      FRows(new TTicketListModel(this)),
      FSortedRows(new TTicketSortModel(FRows, this)),
      FChannel(std::make_shared<TSearchChannel>(static_cast<ISearchReport*>(this),
                                                std::move(SearchLock))) {}

TTicketSearch::~TTicketSearch() {
    // Workers still running find the channel closed: their fetch is aborted
    // and none of their effects reaches this session again.
    FChannel->Close();
}

void TTicketSearch::SetFilterText(const QString& Text) {
    if (Text == FFilterText) return;
    FFilterText = Text;
    FSortedRows->SetFilterText(Text);
    emit FilterTextChanged();
}

void TTicketSearch::SetClock(TWallClock Clock) {
    FClock = std::move(Clock);
    FRows->SetToday([clock = FClock] { return clock().toLocalTime().date(); });
}

int TTicketSearch::TrainTypes() const {
    return FSortedRows->TrainTypesShown();
}

void TTicketSearch::SetTrainTypes(int Types) {
    if (Types == TrainTypes()) return;
    FSortedRows->SetTrainTypes(Types);
    emit SettingsChanged();
}

TDateWindow TTicketSearch::DateWindow() const {
    return FSortedRows->DateWindow();
}

void TTicketSearch::SetDateWindow(const TDateWindow& Window) {
    if (Window == DateWindow()) return;
    FSortedRows->SetDateWindow(Window);
    emit SettingsChanged();
}

void TTicketSearch::SetPaused(bool Paused) {
    if (Paused == FPaused) return;
    FPaused = Paused;
    emit SettingsChanged();
    emit EntryChanged();
}

void TTicketSearch::LookedAt() {
    if (FUnseen == 0) return;
    FUnseen = 0;
    emit EntryChanged();
}

void TTicketSearch::NoteRetry(QTime At) {
    SetStatus(RefreshRetryText(FStatus, At));
}

void TTicketSearch::ClearTicketList() {
    // The list is emptied and handed to a new search in one step, before any
    // waiting event runs, so rows an older search sent never land in it.
    ++FLatestSearch;
    FRows->Clear();
    FEmptyPageKept = false;
    ForgetValidators();
    // The next rows come in the page's order, so a sort chosen for the old
    // ones is let go.
    FSortedRows->sort(-1, Qt::AscendingOrder);
    emit Cleared();
}

void TTicketSearch::Search(const QString& Text) {
    if (Text.isEmpty()) return;
    FText = Text;
    ClearTicketList();
    StartSearchThread(SearchAddress(FSiteRoot, Cp936::FromUnicode(Text)));
}

void TTicketSearch::Refresh() {
    if (FText.isEmpty()) return;
    if (IsRunning()) {
        FRefreshWanted = true;
        return;
    }
    // The list keeps its rows while the page is gathered aside. A search by
    // hand that starts meanwhile takes a newer number, and the page is then
    // turned away.
    FRefreshSearch = ++FLatestSearch;
    FRefreshRows.clear();
    StartSearchThread(SearchAddress(FSiteRoot, Cp936::FromUnicode(FText)));
}

void TTicketSearch::StartSearchThread(const std::string& Address) {
    FSearchUrl = Address;
    if (!SearchWorkers::Start(
            [channel = FChannel, search = FLatestSearch] { SearchThreadProc(channel, search); }))
        return;  // no thread: that search simply does not happen
    ++FWorkers;
}

TSearchStart TTicketSearch::SearchStarted(std::uint64_t Search) {
    const bool refresh = Search == FRefreshSearch;
    emit SearchEnabledChanged(false);
    SetStatus(SearchBusyText(refresh ? TSearchKind::Refresh : TSearchKind::Search));
    emit RequestStarted();
    // A search by hand asks as it always has; a refresh says what it has.
    if (!refresh || FValidatedUrl != FSearchUrl) return {FSearchUrl, {}, {}};
    return {FSearchUrl, FETag, FLastModified};
}

bool TTicketSearch::AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) {
    if (Search != FLatestSearch) return false;
    if (Search == FRefreshSearch) {
        std::move(Rows.begin(), Rows.end(), std::back_inserter(FRefreshRows));
        return true;
    }
    FRows->AppendRows(std::move(Rows));
    return true;
}

void TTicketSearch::SearchEnded(std::uint64_t Search, const THttpGetResult& Result) {
    --FWorkers;
    const bool refresh = Search == FRefreshSearch;
    const bool latest = Search == FLatestSearch;
    std::vector<TTicketListing> page;
    if (refresh) {
        FRefreshSearch.reset();
        page = std::exchange(FRefreshRows, {});
    }
    if (Result.Ok() && !Result.NotModified && latest) {
        FETag = Result.ETag;
        FLastModified = Result.LastModified;
        FValidatedUrl = FSearchUrl;
    }
    // What a failed search by hand left in the list is no page the site sent whole.
    if (!Result.Ok() && !refresh && latest) ForgetValidators();
    const bool limited =
        Result.HttpStatus == 429 || (Result.HttpStatus == 503 && Result.RetryAfter.isValid());
    // A refresh that got its page says what was new, once it is in line; a
    // newer search has the list otherwise, and the page is let go. A page
    // the site says is unchanged has nothing new.
    if (limited && Result.RetryAfter.isValid())
        SetStatus(SiteLimitText(Result.RetryAfter.toLocalTime().time()));
    else if (!refresh || !Result.Ok())
        SetStatus(SearchDoneText(Result, refresh ? TSearchKind::Refresh : TSearchKind::Search));
    else if (Result.NotModified)
        SetStatus(RefreshDoneText(0, QTime::currentTime(), FSortedRows->IsFiltering()));
    else if (latest && FAwaitingHistory)
        FHeldPage = std::move(page);
    else if (latest)
        SetStatus(BringInLine(std::move(page)));
    // What a search by hand found is seen too, should it become a watch.
    if (!refresh && latest && Result.Ok()) NoteRowsSeen(FClock());
    // So is an unchanged page, whose listings are those of the rows.
    if (refresh && latest && Result.NotModified) {
        const QDateTime now = FClock();
        NoteRowsSeen(now);
        emit PageUnchanged(now);
    }
    // The site's request to wait is no failure of the watch: every entry says it.
    if (refresh && FRefreshFailed != (!Result.Ok() && !limited)) {
        FRefreshFailed = !Result.Ok() && !limited;
        emit EntryChanged();
    }
    emit SearchEnabledChanged(true);
    if (limited) emit SiteAskedToWait(Result.RetryAfter);
    if (refresh) emit RefreshEnded(Result);
    if (!latest) return;  // a newer search is on its way
    FLastFailed = !Result.Ok();
    FLastResult = Result;
    FLastResult.Body.clear();  // only how it went is kept
    if (FRefreshWanted && !IsRunning()) {
        FRefreshWanted = false;
        Refresh();
    }
    emit Ended();
}

QString TTicketSearch::BringInLine(std::vector<TTicketListing>&& Page) {
    const QTime now = QTime::currentTime();
    // A page with no listing at all while the list has some is more likely a
    // maintenance or login page than a sold-out train: the rows stay, once.
    if (Page.empty() && FRows->rowCount() > 0 && !FEmptyPageKept) {
        FEmptyPageKept = true;
        // The next refresh reads the page whole, so a second such page is seen.
        FETag.clear();
        FLastModified.clear();
        return RefreshEmptyPageText(now);
    }
    FEmptyPageKept = false;
    const QDateTime seenAt = FClock();
    // A listing under a new address that an offer seen lately had is a
    // re-post: marked so, never told of as new. The first page of a watch
    // the store knew nothing of is only what is known.
    const bool baseline = std::exchange(FFirstPageKnown, false);
    TPageNews judged = JudgePage(std::move(FSeen), Page, seenAt, baseline);
    FSeen = std::move(judged.Known);
    const std::vector<TOfferNews>& news = judged.News;
    if (baseline) {
        std::vector<std::string> urls;
        for (const TTicketListing& listing : Page) urls.push_back(listing.Data.Url);
        FRows->MarkShown(urls);
    }
    std::unordered_set<std::string> reposted;
    for (size_t i = 0; i < Page.size(); ++i)
        if (news[i] == TOfferNews::Reposted) reposted.insert(Page[i].Data.Url);
    emit PageSeen(Page, seenAt);
    emit LineUpStarting();
    const std::vector<int> marked = FRows->BringInLine(std::move(Page), reposted);
    emit LineUpDone();
    // Every new listing is marked, but only those the filter lets through
    // are counted and told about, and none whose train has left.
    std::vector<int> counted;
    std::copy_if(marked.begin(), marked.end(), std::back_inserter(counted),
                 [this](int row) { return FSortedRows->Passes(row) && !FRows->IsDeparted(row); });
    const QString text =
        RefreshDoneText(static_cast<int>(counted.size()), now, FSortedRows->IsFiltering());
    if (!counted.empty()) {
        FUnseen += static_cast<int>(counted.size());
        emit EntryChanged();
        emit NewOffers(counted);
    }
    return text;
}

void TTicketSearch::NoteRowsSeen(const QDateTime& At) {
    std::vector<TTicketListing> rows;
    rows.reserve(static_cast<size_t>(FRows->rowCount()));
    for (int row = 0; row < FRows->rowCount(); ++row) rows.push_back(FRows->Listing(row));
    FSeen = JudgePage(std::move(FSeen), rows, At).Known;
}

void TTicketSearch::Restore(const TStoredWatch& Stored) {
    FAwaitingHistory = false;
    std::vector<TTicketListing> page;
    std::vector<std::string> urls;
    for (const TStoredOffer& offer : Stored.Offers) {
        urls.push_back(offer.Listing.Data.Url);
        if (!offer.IsGone()) page.push_back(offer.Listing);
    }
    FSeen = Stored.Offers;
    FRows->MarkShown(urls);
    if (FRows->rowCount() == 0) FRows->AppendRows(std::move(page));
    if (Stored.LastRefreshed.isValid() && FStatus.isEmpty())
        SetStatus(RestoredText(Stored.LastRefreshed.toLocalTime()));
    FFirstPageKnown = Stored.Offers.empty() && !Stored.LastRefreshed.isValid();
    // A refresh that ended first has its page judged now, against the history.
    if (FHeldPage) {
        std::vector<TTicketListing> held = std::move(*FHeldPage);
        FHeldPage.reset();
        SetStatus(BringInLine(std::move(held)));
    }
}

void TTicketSearch::ForgetValidators() {
    FETag.clear();
    FLastModified.clear();
    FValidatedUrl.clear();
}

void TTicketSearch::SetStatus(const QString& Text) {
    FStatus = Text;
    emit StatusChanged(Text);
}
