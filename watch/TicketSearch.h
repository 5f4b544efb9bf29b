#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "search/SearchReport.h"
#include "watch/OfferNews.h"
#include "watch/StatusTexts.h"
#include "watch/StoredOffer.h"
#include "watch/WatchNarrowing.h"

class TSearchChannel;
class TTicketListModel;
class TTicketSortModel;

// One search as the user sees it: its text, its rows (in the site's order,
// and through its own sort and filter words), its status and its searches.
// A search by hand empties the rows and fills them anew; a refresh gathers
// the fresh page aside and brings the rows in line with it, marking what is
// new. The session words every status; whoever shows it listens to its
// signals. The window holds one for the search by hand and one per watch.
class TTicketSearch : public QObject, private ISearchReport {
    Q_OBJECT

public:
    // Sessions given the same lock run their searches one at a time.
    TTicketSearch(std::string SiteRoot, std::shared_ptr<std::mutex> SearchLock,
                  QObject* parent = nullptr);
    ~TTicketSearch() override;

    QString Text() const { return FText; }
    // A watch brought back from an earlier run takes its text before its rows.
    void SetText(const QString& Text) { FText = Text; }
    // Shows what an earlier run saw of this search: its last page's listings
    // (none of which is new), and every offer it held, so that none is told
    // of as new again and a re-post of one is known.
    // A watch that the store knows nothing of takes its first page as what
    // is known, and tells nothing of it.
    void Restore(const TStoredWatch& Stored);
    // The store has yet to answer with what an earlier run saw: a page that a
    // refresh gets meanwhile is held, and judged once Restore has it, so that
    // nothing seen before is told of as new.
    void AwaitHistory() { FAwaitingHistory = true; }
    // The clock that dates what the session sees, and tells which trains
    // have left (by its local date); tests set their own.
    using TWallClock = std::function<QDateTime()>;
    void SetClock(TWallClock Clock);
    TTicketListModel* Rows() const { return FRows; }
    // The rows in the order the user picked, those the filter words let through.
    TTicketSortModel* SortedRows() const { return FSortedRows; }
    QString FilterText() const { return FFilterText; }
    void SetFilterText(const QString& Text);
    // A watch's own settings besides its words: the train types and the
    // departure dates its list shows and its news tells of, and whether it
    // sits out the rounds.
    int TrainTypes() const;
    void SetTrainTypes(int Types);
    TDateWindow DateWindow() const;
    void SetDateWindow(const TDateWindow& Window);
    bool IsPaused() const { return FPaused; }
    void SetPaused(bool Paused);

    std::shared_ptr<TSearchChannel> Channel() const { return FChannel; }
    // Number of the search whose rows the list shows (or is waiting for).
    std::uint64_t LatestSearch() const { return FLatestSearch; }
    // A search or refresh of this session has started and not yet ended.
    bool IsRunning() const { return FWorkers > 0; }
    QString Status() const { return FStatus; }
    // The fetch of the latest search or refresh to end failed.
    bool LastSearchFailed() const { return FLastFailed; }
    // How the latest search or refresh to end went (without the page).
    const THttpGetResult& LastResult() const { return FLastResult; }

    // What a watch's entry shows: new offers not yet looked at, and whether
    // its last refresh failed.
    int UnseenCount() const { return FUnseen; }
    bool LastRefreshFailed() const { return FRefreshFailed; }
    void LookedAt();
    // A failed refresh's status with the time its watch tries again.
    void NoteRetry(QTime At);

    // Empties the rows for a new search by hand; rows an older search still
    // sends are turned away from now on.
    void ClearTicketList();
    // A search by hand of Text: the rows emptied, then filled from the page.
    void Search(const QString& Text);
    // A refresh of the session's text; asked for while a search of it runs,
    // it starts once that one has ended.
    void Refresh();
    // Fetches Address as search number LatestSearch() on a worker of its own:
    // a refresh when that number is the refresh's, a search otherwise.
    void StartSearchThread(const std::string& Address);

signals:
    // Whether a new search may be asked for by the button.
    void SearchEnabledChanged(bool Enabled);
    void StatusChanged(const QString& Text);
    // The rows were emptied for a search by hand; a sort picked for them is let go.
    void Cleared();
    // A refresh's page is about to be brought in line with the rows, and has been.
    void LineUpStarting();
    void LineUpDone();
    // A refresh found new offers that the filter words let through, rows in page order.
    void NewOffers(const std::vector<int>& Rows);
    // The page a refresh brought the rows in line with, as the site listed it at At.
    void PageSeen(const std::vector<TTicketListing>& Page, const QDateTime& At);
    // A refresh found the page as it was (the site said so): every listing on
    // it was seen again at At.
    void PageUnchanged(const QDateTime& At);
    void EntryChanged();
    // The filter words were set.
    void FilterTextChanged();
    // The train types, the date window or the pause were set.
    void SettingsChanged();
    // The latest search or refresh has ended.
    void Ended();
    // A search or refresh of this session has gone to the site.
    void RequestStarted();
    // A refresh has ended, however it went.
    void RefreshEnded(const THttpGetResult& Result);
    // The site asked for no request before Until (null: it did not say when).
    void SiteAskedToWait(const QDateTime& Until);

private:
    TSearchStart SearchStarted(std::uint64_t Search) override;
    bool AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) override;
    void SearchEnded(std::uint64_t Search, const THttpGetResult& Result) override;

    void SetStatus(const QString& Text);
    // The listings of the rows, as they stand, are seen at At.
    void NoteRowsSeen(const QDateTime& At);
    QString BringInLine(std::vector<TTicketListing>&& Page);
    void ForgetValidators();

    const std::string FSiteRoot;
    QString FText;
    QString FFilterText;
    bool FPaused = false;
    std::string FSearchUrl;  // the latest search address
    // The validators of the page the rows show, and the address they are of:
    // a refresh of that address sends them.
    QByteArray FETag;
    QByteArray FLastModified;
    std::string FValidatedUrl;
    std::uint64_t FLatestSearch = 0;
    std::optional<std::uint64_t> FRefreshSearch;  // the refresh under way, if any
    std::vector<TTicketListing> FRefreshRows;     // its page, gathered aside
    int FWorkers = 0;
    bool FRefreshWanted = false;  // asked for while a search ran
    bool FEmptyPageKept = false;
    // Every offer this search has seen lately (an earlier run's too), so a
    // re-post under a new address is known.
    std::vector<TStoredOffer>
        FSeen;  // the last refresh's page had no listing, and the rows were kept
    bool FAwaitingHistory = false;
    std::optional<std::vector<TTicketListing>> FHeldPage;  // got while awaiting the history
    bool FFirstPageKnown = false;                          // the store knew nothing of this watch
    TWallClock FClock = [] { return QDateTime::currentDateTimeUtc(); };
    bool FRefreshFailed = false;
    bool FLastFailed = false;
    THttpGetResult FLastResult;
    int FUnseen = 0;
    QString FStatus;
    TTicketListModel* FRows = nullptr;
    TTicketSortModel* FSortedRows = nullptr;
    std::shared_ptr<TSearchChannel> FChannel;
};
