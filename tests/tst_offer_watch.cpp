// The watch for new offers: the real window refreshes its search against the
// sample site while listings come and go there. The interval is never waited
// for: a test checks that the refresh is due and then lets the interval pass.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "Common/CommUnits/ZarnLinkLabel.h"
#include "WatchedWindowHarness.h"
#include "app/EditWatchDialog.h"
#include "app/TicketFilterBar.h"
#include "app/WatchPanel.h"
#include "search/SearchWorkers.h"
#include "watch/PelmoConfig.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchEntries.h"
#include "watch/WatchService.h"

using namespace std::chrono_literals;

// Drives the real ticket window against a sample site and checks what the list, status texts,
// watch panel and edit dialog show while offers come and go. A typical test builds a harness, runs
// a search, makes it a watch with the check box, changes the site's listings or sets a fault, then
// passes the interval on a test clock and waits for the refresh to end. One search session may be
// shown, be the one used for searching by hand, or sit in the watch list, and many tests follow
// its pointer from one role to another. Status texts pile up in order in the harness, so tests
// read them by position: the first search leaves entries 0 and 1, and a refresh shown after it
// starts at entry 2. One test works on the list model and its sort proxy directly, without a
// window or site.
class TestOfferWatch : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void controlsSitRightOfTheLinks();
    void listIsBroughtInLine_data();
    void listIsBroughtInLine();
    void refreshMarksNewKeepsSelectionScrollAndSort();
    void failedRefreshKeepsTheRows();
    void watchMadeAfterAFailedSearchShowsThePage();
    void searchByHandLeavesTheWatchGoingOn();
    void searchByHandDuringARefreshLeavesItsPageToTheWatch();
    void switchingOnBeforeAnySearch_data();
    void switchingOnBeforeAnySearch();
    void intervalChooserSetsTheRound();
    void keysRefreshAndToggle();
    void refreshKeyDuringARefreshRefreshesOnceItEnds();
    void switchingOffLetsARunningRefreshFinish();
    void watchPanelKeysWordsAndLimit();
    void editDialogSetsAndRemembersTheWatchsOwnSettings();
    void siteLimitShowsInTheStatusAndEveryEntry();
    void siteLimitOnASearchByHandHoldsTheWatchesAfterOneIsSwitchedOff();
};

namespace {

// Asked from the application's own wording function, so these comparisons follow a change of text.
// It is set during static initialisation, before QTEST_MAIN creates the application object, so
// that function must not depend on one.
const QString kRefreshing = SearchBusyText(TSearchKind::Refresh);

// A window watching `query`; a new offer on the site, and a refresh that the
// site holds until released.
struct TWatchedWindow : TWatchedWindowHarness {
    using TWatchedWindowHarness::TWatchedWindowHarness;
    // The offer and the hold must both be in place before the refresh starts, or its request could
    // be answered without them. The first search was request one, so waiting for two means the
    // refresh has reached the site. On true the answer is still outstanding, and the caller has to
    // call Release() on the site to let it end.
    bool HoldARefreshWithANewOffer() {
        H.Site.AddListing();
        H.Site.SetFaultPrefix("hold/");
        return RefreshOnTime() && H.WaitForRequests(2);
    }
};

QString urlOf(const TSampleSite& site, const TSampleListing& listing) {
    return QString::fromStdString(TSampleListings::ListingUrl(site.Root(), listing));
}

// Whether the shown row reads as new, as the view and a screen reader get it.
bool shownAsNew(const TForm_Tickets& form, int row) {
    const QModelIndex title = form.ListView1->model()->index(row, 0);
    const bool described =
        title.data(Qt::AccessibleDescriptionRole).toString() == QStringLiteral("新");
    // The model may give no font for a row. Checking the variant first keeps a missing font apart
    // from one that is there but not bold.
    const QVariant font = title.data(Qt::FontRole);
    const bool bold = font.isValid() && font.value<QFont>().bold();
    // A row carrying just one of the two signs gives a warning and counts as not new, so it is
    // missing from shownNewUrls().
    if (described != bold) qWarning("row %d is bold or described as new, not both", row);
    return described && bold;
}

// Addresses come in the order of the view, top to bottom, so a caller who doesn't care about the
// sort has to sort them before comparing.
QStringList shownNewUrls(const TForm_Tickets& form) {
    QStringList urls;
    for (int row = 0; row < ShownRowCount(form); ++row)
        if (shownAsNew(form, row)) urls << QString::fromStdString(ShownTickData(form, row)->Url);
    return urls;
}

// The pattern has to cover the whole status, so text before or after it fails the match. Callers
// escape literal brackets, and write the clock time as \d\d:\d\d because it differs from run to
// run.
bool statusMatches(const QString& status, const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
        .match(status)
        .hasMatch();
}

// Fills just the first cell and the address. The cell is built from the address so that a test can
// tell when a row's cells and its data have come apart.
TTicketListing listingAt(const QString& url) {
    TTicketListing listing;
    listing.Cells[0] = QStringLiteral("标题 ") + url;
    listing.Data.Url = url.toStdString();
    return listing;
}

// Keeps order and duplicates: "a b a" becomes three listings, two of them with the same address.
std::vector<TTicketListing> listingsAt(const QStringList& urls) {
    std::vector<TTicketListing> listings;
    for (const QString& url : urls) listings.push_back(listingAt(url));
    return listings;
}

}  // namespace

// QtTest runs this after each test function and each data row, when the test's local window is
// already destroyed. Waiting up to 30 seconds for the workers keeps a leftover search from running
// into the next test, and a timeout counts as a failure.
void TestOfferWatch::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestOfferWatch::controlsSitRightOfTheLinks() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    // The ampersand makes A the mnemonic that keysRefreshAndToggle() presses as Alt+A. The
    // accessible name has to come without it and without the bracketed letter.
    QCOMPARE(form.Chk_AutoRefresh->text(), QStringLiteral("自动刷新(&A)"));
    QVERIFY(!form.Chk_AutoRefresh->isChecked());
    QCOMPARE(form.Chk_AutoRefresh->accessibleName(), QStringLiteral("自动刷新"));
    QCOMPARE(form.Cmb_RefreshInterval->accessibleName(), QStringLiteral("刷新间隔"));
    QVERIFY(!form.Chk_AutoRefresh->toolTip().isEmpty());
    QVERIFY(!form.Cmb_RefreshInterval->toolTip().isEmpty());
    QStringList choices;
    for (int i = 0; i < form.Cmb_RefreshInterval->count(); ++i)
        choices << form.Cmb_RefreshInterval->itemText(i);
    QCOMPARE(choices,
             (QStringList{QStringLiteral("1分钟"), QStringLiteral("2分钟"), QStringLiteral("5分钟"),
                          QStringLiteral("10分钟"), QStringLiteral("30分钟")}));
    // Five minutes is the starting choice, which the refresh test counts on when it expects its
    // first refresh to be due after 5min.
    QCOMPARE(form.Cmb_RefreshInterval->currentText(), QStringLiteral("5分钟"));

    // The search row keeps its places; the two come after the links, and the
    // window is wide enough to show them whole.
    QCOMPARE(form.Edit_Cc->geometry(), QRect(89, 1, 148, 20));
    QCOMPARE(form.Btn_Refresh->pos(), QPoint(241, 0));
    QCOMPARE(form.Link_HomePage->pos(), QPoint(400, 3));
    QCOMPARE(form.Link_Dunix->pos(), QPoint(488, 3));
    // QRect::right() is the last column inside the rectangle, x + width - 1. The edit box above,
    // at 89 and 148 wide, ends at 236. An x greater than right() therefore means that the two do
    // not overlap.
    QVERIFY(form.Chk_AutoRefresh->x() > form.Link_Dunix->geometry().right());
    QVERIFY(form.Cmb_RefreshInterval->x() > form.Chk_AutoRefresh->geometry().right());
    QVERIFY(form.Chk_AutoRefresh->width() >= form.Chk_AutoRefresh->sizeHint().width());
    QVERIFY(form.Cmb_RefreshInterval->width() >= form.Cmb_RefreshInterval->sizeHint().width());
    // geometry() is relative to the parent widget, so the combo box's corner is mapped into the
    // window's coordinates before it is compared with the window's own rectangle.
    const QRect comboInWindow(form.Cmb_RefreshInterval->mapTo(&form, QPoint(0, 0)),
                              form.Cmb_RefreshInterval->size());
    QVERIFY(form.rect().contains(comboInWindow));
    QVERIFY(form.width() > 657);
}

void TestOfferWatch::listIsBroughtInLine_data() {
    // Rows by address, blank-separated; "*" marks a row that reads as new afterwards.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("followed");  // a row whose persistent index must follow it
    const auto row = [](const char* name, const char* before, const char* page, const char* after,
                        const char* followed) {
        // Skipping empty parts turns "" into an empty list. Without it the split would give one
        // empty string, and the empty cases would hold a row with no address.
        const auto list = [](const char* spaced) {
            return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        };
        QTest::newRow(name) << list(before) << list(page) << list(after)
                            << QString::fromLatin1(followed);
    };
    // x and y are not in the old list, so they are inserted and marked, and b goes from row 1 to
    // row 3 with its persistent index following.
    row("new on top", "a b c", "x y a b c", "x* y* a b c", "b");
    row("gone from the middle and the end", "a b c d", "a c", "a c", "c");
    // Mixes the three kinds of change: c leaves, x comes in, and a, b and d end up in reverse
    // order. The followed row a has to travel from row 0 to row 3.
    row("moved, gone and new at once", "a b c d", "d x b a", "d x* b a", "a");
    // Newness goes by address, not by the number of copies. The page has a third a, which is
    // inserted but not marked, since a was already listed; b moves from row 1 to row 3.
    row("the same address twice", "a b a", "a a a b", "a a a b", "b");
    // With no followed address the test holds an invalid index and skips the checks on it.
    row("empty list: everything new", "", "a b", "a* b*", "");
    row("empty page: everything gone", "a b", "", "", "");
}

void TestOfferWatch::listIsBroughtInLine() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, page);
    QFETCH(QStringList, after);
    QFETCH(QString, followed);
    TTicketListModel model;
    // The proxy is attached before any rows exist, so it learns of each change through the model's
    // signals. Wrong or missing signals would show up as a different row count or a broken mapping
    // below.
    TTicketSortModel sorted(&model);
    model.AppendRows(listingsAt(before));
    // Made after AppendRows(), so it counts resets by BringInLine() alone. A reset would
    // invalidate persistent indexes, and a view would lose its selection and scroll position.
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    // Column 2 is used so that the check also notices an index that keeps its row but falls back
    // to the first column. Both persistent indexes have to exist before the change to be carried
    // through it.
    const QPersistentModelIndex watched(
        followed.isEmpty() ? QModelIndex() : model.index(before.indexOf(followed), 2));
    const QPersistentModelIndex watchedThroughProxy(sorted.mapFromSource(watched));

    const std::vector<int> fresh = model.BringInLine(listingsAt(page));

    QStringList rows;
    std::vector<int> marked;
    for (int row = 0; row < model.rowCount(); ++row) {
        const bool isNew = model.IsNew(row);
        rows << QString::fromStdString(model.Listing(row).Data.Url) +
                    (isNew ? QStringLiteral("*") : QString());
        // A moved row must take its cells along with its data. As listingAt() derives the cell
        // from the address, a mismatch means that only one of them was moved.
        QCOMPARE(model.Listing(row).Cells[0],
                 QStringLiteral("标题 ") + QString::fromStdString(model.Listing(row).Data.Url));
        if (isNew) marked.push_back(row);
    }
    QCOMPARE(rows, after);
    // The marked rows were gathered from top to bottom, so the returned row numbers must be in
    // ascending order as well as the same ones.
    QCOMPARE(fresh, marked);
    QCOMPARE(sorted.rowCount(), model.rowCount());
    QCOMPARE(resets.count(), 0);
    if (!followed.isEmpty()) {
        QVERIFY(watched.isValid());
        QCOMPARE(model.Listing(watched.row()).Data.Url, followed.toStdString());
        QCOMPARE(watched.column(), 2);
        // The proxy's index was taken before the change too. Mapping it back must land on the same
        // source cell, or a selection in the sorted view would jump to another offer.
        QCOMPARE(sorted.mapToSource(watchedThroughProxy), QModelIndex(watched));
    }

    // The same page again: nothing is new any more.
    QVERIFY(model.BringInLine(listingsAt(page)).empty());
    // The second call must also clear the marks set by the first: in the case "x y a b c", x and y
    // were new after one call and are plain after two.
    for (int row = 0; row < model.rowCount(); ++row) QVERIFY(!model.IsNew(row));
}

void TestOfferWatch::refreshMarksNewKeepsSelectionScrollAndSort() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    const QString query = QStringLiteral("北京");
    h.TypeAndEnter(query);
    QVERIFY(h.WaitForSearchesDone(1));
    const TShownRows firstRows = h.Rows();
    // The steps below pick row 25 and scroll row 20 to the top, so the list has to be long enough
    // for both and still scroll.
    QVERIFY(firstRows.size() > 40);

    // Sorted by departure date, a row picked, scrolled down the list.
    ClickHeader(form, 3);
    QHeaderView* header = form.ListView1->header();
    QCOMPARE(header->sortIndicatorSection(), 3);
    const int picked = 25;
    SelectShownRow(form, picked);
    // Copied as a string, because row numbers shift when offers come and go. The address is what
    // identifies the offer after the refresh.
    const std::string pickedUrl = ShownTickData(form, picked)->Url;
    form.ListView1->scrollTo(form.ListView1->model()->index(20, 0),
                             QAbstractItemView::PositionAtTop);
    QTRY_VERIFY(form.ListView1->verticalScrollBar()->value() > 0);
    const QModelIndex topBefore = form.ListView1->indexAt(QPoint(0, 0));
    const std::string topUrl = form.TickDataAt(topBefore)->Url;

    // On the site two offers come, one leaves (neither the picked nor the top one).
    TSampleListing early = TSampleListings::NewListing(0, QDateTime::currentDateTime());
    // Both added offers get ids starting with 9, by which the loop below knows them and passes
    // them over when it looks for one to remove.
    early.Id = "9001";
    early.From = "北京";
    early.Depart = "2026-01-02";  // sorts before every bundled one
    const TSampleListing added1 = h.Site.AddListing(early);
    TSampleListing late = TSampleListings::NewListing(2, QDateTime::currentDateTime());
    late.Id = "9002";
    // This one matches the search by its destination, while the early one matches by its origin,
    // so both ways of being found are covered.
    late.To = "北京";
    const TSampleListing added2 = h.Site.AddListing(late);
    std::string goneUrl;
    for (const TSampleListing& l : h.Site.Listings().Matching("北京")) {
        const std::string url = TSampleListings::ListingUrl(h.Site.Root(), l);
        // Removing the picked or the topmost offer would make the selection and scroll checks
        // below meaningless, and removing an added one would spoil the count of two new offers.
        if (l.Id.starts_with("9") || url == pickedUrl || url == topUrl) continue;
        QVERIFY(h.Site.RemoveListing(l.Id));
        goneUrl = url;
        break;
    }

    // Switching the watch on doesn't make a new session: the checks after the click show that the
    // same object becomes watch 0, so a clock set here still holds during the refreshes.
    TTicketSearch* watch = form.ShownSearch();
    // A day before every departure here, the early one's too: none has left.
    watch->SetClock([] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toUTC(); });
    TTestClock clock;
    // Set before the watch is switched on, so that its first due time can be passed by
    // RefreshOnTime() instead of being waited for.
    clock.UseFor(*form.Watches());
    form.Chk_AutoRefresh->click();
    QCOMPARE(form.Watches()->Count(), 1);
    QCOMPARE(form.ShownSearch(), form.Watches()->At(0));
    QCOMPARE(form.ShownSearch(), watch);
    // Five minutes after the watch began.
    QVERIFY(DueAbout(form.Watches()->TimeToRefresh(), 5min, 5min));
    // Both spies listen to the source model below the sort proxy, where the page is merged in. The
    // one removal expected is the single offer taken off the site.
    QSignalSpy resets(form.TicketRows(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy removals(form.TicketRows(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(clock.RefreshOnTime(*form.Watches()));
    QVERIFY(h.WaitForRefreshesDone(1));
    QVERIFY(DueAbout(form.Watches()->TimeToRefresh(), 5min, 5min));

    QCOMPARE(h.Statuses.mid(2, 1), QStringList{kRefreshing});
    // Entry 2 announced the refresh and entry 3 is its result, which makes four statuses in all.
    // The 2 in the text has to agree with the two offers added above.
    QVERIFY2(
        statusMatches(h.Statuses.last(), QStringLiteral("自动刷新: 新增2条 \\(\\d\\d:\\d\\d\\)")),
        qPrintable(h.Statuses.last()));
    QCOMPARE(h.Statuses.size(), 4);
    QCOMPARE(resets.count(), 0);  // never emptied: the list does not flicker
    QCOMPARE(removals.count(), 1);

    // The rows are the site's, still in date order; the two added read as new.
    const TShownRows rows = h.Rows();
    const QStringList shownDates = ShownColumn(rows, &TShownRow::Depart);
    QStringList sortedDates = shownDates;
    // The dates are written year first with fixed widths, so sorting them as text is the same as
    // sorting them by day.
    std::sort(sortedDates.begin(), sortedDates.end());
    QCOMPARE(shownDates, sortedDates);
    // Both sides are sorted because the view is in date order and the expected rows need not be.
    // The order itself has just been checked.
    QCOMPARE(Sorted(rows), Sorted(h.ExpectedRows(query)));
    QVERIFY(form.TicketRows()->RowOf(goneUrl) < 0);
    QStringList fresh = shownNewUrls(form);
    // The view lists new offers by date, so the addresses are put in text order to match the
    // expected pair.
    fresh.sort();
    QCOMPARE(fresh, (QStringList{urlOf(h.Site, added1), urlOf(h.Site, added2)}));
    QCOMPARE(QString::fromStdString(ShownTickData(form, 0)->Url),
             urlOf(h.Site, added1));  // by its date

    // The pick, the scroll and the sort stay.
    QVERIFY(form.SelectedTickData());
    QCOMPARE(form.SelectedTickData()->Url, pickedUrl);
    // What has to stay is the offer at the top, not the scroll bar's value: the early offer was
    // inserted at row 0, above the visible part.
    QCOMPARE(form.TickDataAt(form.ListView1->indexAt(QPoint(0, 0)))->Url, topUrl);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 3);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // Nothing changed on the site: nothing new, and the marks are gone. An
    // offer that left and comes back is not new either.
    TSampleListing back = *h.Site.Listings().Find("9001");
    QVERIFY(h.Site.RemoveListing("9001"));
    QVERIFY(clock.RefreshOnTime(*form.Watches()));
    QVERIFY(h.WaitForRefreshesDone(2));
    QVERIFY2(
        statusMatches(h.Statuses.last(), QStringLiteral("自动刷新: 无新信息 \\(\\d\\d:\\d\\d\\)")),
        qPrintable(h.Statuses.last()));
    QCOMPARE(shownNewUrls(form), QStringList());
    h.Site.AddListing(back);
    QVERIFY(clock.RefreshOnTime(*form.Watches()));
    QVERIFY(h.WaitForRefreshesDone(3));
    QVERIFY2(
        statusMatches(h.Statuses.last(), QStringLiteral("自动刷新: 无新信息 \\(\\d\\d:\\d\\d\\)")),
        qPrintable(h.Statuses.last()));
    QVERIFY(form.TicketRows()->RowOf(urlOf(h.Site, back).toStdString()) >= 0);
    // The offer was absent from the previous page and yet isn't marked on its return. A watch thus
    // judges newness by what it has seen before, not just by the rows it showed last.
    QCOMPARE(shownNewUrls(form), QStringList());
    // One search and three refreshes. A refresh that asked the site twice, or a request sent by
    // switching the watch on, would raise the count.
    QCOMPARE(h.SearchRequests().size(), size_t(4));
}

void TestOfferWatch::failedRefreshKeepsTheRows() {
    TWatchedWindow w(QStringLiteral("T25"));
    const TShownRows rows = w.H.Rows();
    QVERIFY(!rows.isEmpty());
    // Added while the site fails, so that the later successful refresh has exactly one offer to
    // report and the failed one can be seen to leave the rows alone.
    w.H.Site.AddListing();
    w.H.Site.SetFaultPrefix("status/500/");
    QVERIFY(w.RefreshOnTime());
    QVERIFY(w.H.WaitForRefreshesDone(1));
    // Rebuilds the result that the failed request should have given, so the expected status comes
    // from the same wording function as the real one.
    THttpGetResult failed;
    failed.Failure = THttpGetResult::TFailure::HttpStatus;
    failed.HttpStatus = 500;
    const QString failure = SearchDoneText(failed, TSearchKind::Refresh);
    QCOMPARE(w.H.Statuses.mid(2, 2), (QStringList{kRefreshing, failure}));
    // A server error: the watch sits out the next rounds, and says till when.
    QCOMPARE(w.H.Statuses.size(), 5);
    // Entry 3 is the plain failure and entry 4 repeats it with the retry time. The failure text is
    // escaped because characters such as brackets would otherwise be read as part of the pattern.
    QVERIFY2(statusMatches(w.H.Statuses[4], QRegularExpression::escape(failure) +
                                                QStringLiteral(", \\d\\d:\\d\\d 重试")),
             qPrintable(w.H.Statuses[4]));
    QCOMPARE(w.H.Rows(), rows);
    // The watch's entry carries the failure until a refresh goes through.
    QListWidget* entries = w.H.Form->Panel_Watches->List_Watches;
    QCOMPARE(entries->item(0)->text(), QStringLiteral("T25 (刷新失败)"));
    QCOMPARE(entries->item(0)->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("T25 (刷新失败)"));
    // The watch goes on, and its next refresh brings the new offer.
    QVERIFY(w.RefreshWhenDue());
    QVERIFY2(
        statusMatches(w.H.Statuses.last(), QStringLiteral("自动刷新: 新增1条 \\(\\d\\d:\\d\\d\\)")),
        qPrintable(w.H.Statuses.last()));
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("T25")));
    QVERIFY(!entries->item(0)->text().contains(QStringLiteral("失败")));
}

void TestOfferWatch::watchMadeAfterAFailedSearchShowsThePage() {
    TSearchWindowHarness h;
    TTestClock clock;
    // In place before the watch exists, as its first refresh is to come by the clock.
    clock.UseFor(*h.Form->Watches());
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    // Searched again, the page fails: the list is empty, and the page the
    // first search had is no longer what it shows.
    h.Site.SetFaultPrefix("status/500/");
    h.PressEnter();
    QVERIFY(h.WaitForSearchesDone(2));
    QVERIFY(h.Rows().isEmpty());
    h.Form->Chk_AutoRefresh->click();
    QCOMPARE(h.Form->Watches()->Count(), 1);
    QVERIFY(clock.RefreshOnTime(*h.Form->Watches()));
    QVERIFY(h.WaitForRefreshesDone(1));
    QCOMPARE(h.Rows(), h.ExpectedRows(QStringLiteral("T25")));
    // The request must not carry the first page's validator. With If-None-Match the site could
    // answer that nothing has changed and send no body, leaving the emptied list empty.
    QVERIFY(h.SearchRequests().back().IfNoneMatch.empty());
}

void TestOfferWatch::searchByHandLeavesTheWatchGoingOn() {
    TWatchedWindow w(QStringLiteral("T25"));
    TForm_Tickets& form = *w.H.Form;
    // Kept as a pointer, since the shown session changes below while the watch goes on in the
    // background.
    TTicketSearch* watch = &w.Watch();
    QVERIFY(w.Refresh());
    form.Edit_Cc->clear();
    w.H.TypeAndEnter(QStringLiteral("潍坊"));
    QVERIFY(w.H.WaitForSearchesDone(2));
    // The first search and the refresh each left two statuses, so the search by hand starts at
    // entry 4.
    QCOMPARE(w.H.Statuses.mid(4), (QStringList{kUpdating, kDone}));
    // The search by hand shows, not watched; the watch stays in its panel.
    QCOMPARE(form.ShownSearch(), form.HandSearch());
    QVERIFY(!form.Chk_AutoRefresh->isChecked());
    QCOMPARE(form.Watches()->Count(), 1);
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("潍坊")));

    // The watch's refresh still searches T25, and what it finds waits in its entry.
    w.H.Site.AddListing();  // a T25 offer
    QVERIFY(w.RefreshOnTime());
    // Another search is shown, so the window's status doesn't tell when this refresh ends; the
    // session itself is asked.
    QVERIFY(QTest::qWaitFor([&] { return !watch->IsRunning(); }, 30000));
    // The box now reads 潍坊. The request has to use the text that the watch was made with, not what
    // the box holds.
    QCOMPARE(w.H.SearchRequests().back().Target,
             std::string("/search.php?T=Ticket&Cat=sale&q=T25"));
    QCOMPARE(watch->UnseenCount(), 1);
    QCOMPARE(form.Panel_Watches->List_Watches->item(0)->text(), QStringLiteral("T25 (1新)"));
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("潍坊")));  // the list shown is left alone

    // Picking the entry shows the watch with its new row, and counts it as seen.
    form.Panel_Watches->List_Watches->setCurrentRow(0);
    QCOMPARE(form.ShownSearch(), watch);
    QVERIFY(form.Chk_AutoRefresh->isChecked());
    QCOMPARE(form.Edit_Cc->text(), QStringLiteral("T25"));
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("T25")));
    QCOMPARE(shownNewUrls(form).size(), 1);
    QCOMPARE(watch->UnseenCount(), 0);
    QCOMPARE(form.Panel_Watches->List_Watches->item(0)->text(), QStringLiteral("T25"));
}

void TestOfferWatch::searchByHandDuringARefreshLeavesItsPageToTheWatch() {
    TWatchedWindow w(QStringLiteral("T25"));
    TTicketSearch* watch = &w.Watch();
    QVERIFY(w.HoldARefreshWithANewOffer());
    w.H.Form->Edit_Cc->clear();
    w.H.TypeAndEnter(QStringLiteral("潍坊"));
    // Checked while the refresh is still held: starting the search by hand empties the list at
    // once, without waiting for an answer.
    QCOMPARE(ShownRowCount(*w.H.Form), 0);
    w.H.Site.Release();
    QVERIFY(w.H.WaitForSearchesDone(2));
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("潍坊")));
    QCOMPARE(shownNewUrls(*w.H.Form), QStringList());
    // The refresh was announced while its watch was shown, but its result comes after the switch
    // and must not appear between the statuses of the search by hand.
    QCOMPARE(w.H.Statuses.mid(2), (QStringList{kRefreshing, kUpdating, kDone}));
    // The refresh was not turned away: its watch has the new offer.
    QVERIFY(
        statusMatches(watch->Status(), QStringLiteral("自动刷新: 新增1条 \\(\\d\\d:\\d\\d\\)")));
    QCOMPARE(watch->UnseenCount(), 1);
    // The watch must have a next refresh planned, although it finished one while out of sight.
    QVERIFY(w.Watches().TimeToRefresh());
}

void TestOfferWatch::switchingOnBeforeAnySearch_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty box: nothing") << QString();
    QTest::newRow("the box's text is searched") << QStringLiteral("T25");
}

void TestOfferWatch::switchingOnBeforeAnySearch() {
    QFETCH(QString, typed);
    TSearchWindowHarness h;
    QTest::keyClicks(h.Form->Edit_Cc, typed);
    h.Form->Chk_AutoRefresh->click();
    if (typed.isEmpty()) {
        // Waiting for the workers first gives the check for no requests its force: a search
        // started by mistake would have reached the site by now.
        QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
        QVERIFY(h.SearchRequests().empty());
        QVERIFY(h.Statuses.isEmpty());
        // The click did check the box, so the window has to clear it again when there is nothing
        // to watch.
        QVERIFY(!h.Form->Chk_AutoRefresh->isChecked());
        QCOMPARE(h.Form->Watches()->Count(), 0);
        QVERIFY(!h.Form->Panel_Watches->isVisible());
        return;
    }
    // With text in the box and no earlier search, one click does both steps: it runs an ordinary
    // search, with the usual two statuses, and makes that search a watch.
    QVERIFY(h.WaitForSearchesDone(1));
    QCOMPARE(h.Statuses, (QStringList{kUpdating, kDone}));
    QCOMPARE(h.Rows(), h.ExpectedRows(typed));
    QCOMPARE(h.Form->Watches()->Count(), 1);
    QCOMPARE(h.Form->Watches()->At(0)->Text(), typed);
    QCOMPARE(h.Form->ShownSearch(), h.Form->Watches()->At(0));
    QVERIFY(h.Form->Panel_Watches->isVisible());
    QVERIFY(h.Form->Watches()->TimeToRefresh());
}

void TestOfferWatch::intervalChooserSetsTheRound() {
    TWatchedWindow w(QStringLiteral("T25"));
    QComboBox* chooser = w.H.Form->Cmb_RefreshInterval;
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("1分钟")));
    QCOMPARE(w.Watches().Interval(), std::chrono::milliseconds(1min));
    // A new interval applies to the running watch straight away. It is not held back until the
    // refresh already planned has taken place.
    QVERIFY(DueAbout(w.Watches().TimeToRefresh(), 1min, 1min));
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("30分钟")));
    QVERIFY(DueAbout(w.Watches().TimeToRefresh(), 30min, 30min));
    // Unwatched, nothing is due.
    w.H.Form->Chk_AutoRefresh->click();
    QCOMPARE(w.Watches().Count(), 0);
    // TimeToRefresh() is empty when no refresh is planned, so it tests as false here.
    QVERIFY(!w.Watches().TimeToRefresh());
    QVERIFY(!w.H.Form->Panel_Watches->isVisible());
}

void TestOfferWatch::keysRefreshAndToggle() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    // Qt delivers shortcuts to the active window, so the key presses below would do nothing before
    // the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // F5 without the watch: the last search again, as a search.
    form.Edit_Cc->clear();
    QTest::keyClick(form.ListView1, Qt::Key_F5);
    QVERIFY(h.WaitForSearchesDone(2));
    QCOMPARE(h.Statuses, (QStringList{kUpdating, kDone, kUpdating, kDone}));
    QCOMPARE(h.SearchRequests().back().Target, std::string("/search.php?T=Ticket&Cat=sale&q=T25"));

    // Alt+A switches the watch on; F5 then refreshes at once.
    QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
    // A button's shortcut runs an animated click, so the box changes a moment after the key press
    // and has to be waited for.
    QTRY_VERIFY(form.Chk_AutoRefresh->isChecked());
    QCOMPARE(form.Watches()->Count(), 1);
    QTest::keyClick(form.ListView1, Qt::Key_F5);
    QVERIFY(h.WaitForRefreshesDone(1));
    QCOMPARE(h.Statuses.mid(4, 1), QStringList{kRefreshing});
    // The first search, F5 as a search and F5 as a refresh make three. Switching the watch on sent
    // nothing, since the page was already there.
    QCOMPARE(h.SearchRequests().size(), size_t(3));

    QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(!form.Chk_AutoRefresh->isChecked());
    QCOMPARE(form.Watches()->Count(), 0);
}

void TestOfferWatch::refreshKeyDuringARefreshRefreshesOnceItEnds() {
    TWatchedWindow w(QStringLiteral("T25"));
    TForm_Tickets& form = *w.H.Form;
    QVERIFY(w.HoldARefreshWithANewOffer());
    QTest::keyClick(form.ListView1, Qt::Key_F5);
    // Asked for while the refresh runs, the second waits for its end.
    QCOMPARE(w.H.SearchRequests().size(), size_t(2));
    w.H.Site.Release();
    QVERIFY(w.H.WaitForRefreshesDone(2));
    QCOMPARE(w.H.SearchRequests().size(), size_t(3));
    QCOMPARE(w.H.Statuses.mid(2, 2), (QStringList{kRefreshing, w.H.Statuses[3]}));
    QVERIFY(
        statusMatches(w.H.Statuses[3], QStringLiteral("自动刷新: 新增1条 \\(\\d\\d:\\d\\d\\)")));
    // Entry 3 is the first refresh's result and entry 4 the start of the second, so the two run
    // one after the other without overlapping.
    QCOMPARE(w.H.Statuses.mid(4, 1), QStringList{kRefreshing});
}

void TestOfferWatch::switchingOffLetsARunningRefreshFinish() {
    TWatchedWindow w(QStringLiteral("T25"));
    QVERIFY(w.HoldARefreshWithANewOffer());
    w.H.Form->Chk_AutoRefresh->click();
    // The watch leaves the list at once although its request is still held. Its session stays as
    // the one shown, which is how the answer still reaches the window.
    QCOMPARE(w.Watches().Count(), 0);
    w.H.Site.Release();
    QVERIFY(w.H.WaitForRefreshesDone(1));
    QVERIFY2(
        statusMatches(w.H.Statuses.last(), QStringLiteral("自动刷新: 新增1条 \\(\\d\\d:\\d\\d\\)")),
        qPrintable(w.H.Statuses.last()));
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("T25")));
    // The refresh that ends after switching off must not plan another one.
    QVERIFY(!w.Watches().TimeToRefresh());
}

void TestOfferWatch::watchPanelKeysWordsAndLimit() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QListWidget* entries = form.Panel_Watches->List_Watches;
    // Runs a search and then clicks the check box. False means that the search didn't end within
    // 30 seconds. True doesn't say that a watch was made, which the case over the limit relies on.
    const auto watchSearch = [&](const QString& query) {
        form.Edit_Cc->setText(query);
        form.Btn_RefreshClick();
        // The session used for searching by hand changes once a search becomes a watch, so it is
        // asked for anew at each poll and not kept in a variable.
        if (!QTest::qWaitFor([&] { return !form.HandSearch()->IsRunning(); }, 30000)) return false;
        form.Chk_AutoRefresh->click();
        return true;
    };
    QStringList queries;
    for (int i = 0; i < TWatchList::MaxWatches; ++i) queries << QStringLiteral("T%1").arg(i + 1);
    for (const QString& query : queries) QVERIFY(watchSearch(query));
    QCOMPARE(form.Watches()->Count(), TWatchList::MaxWatches);
    QStringList texts;
    for (int i = 0; i < entries->count(); ++i) texts << entries->item(i)->text();
    QCOMPARE(texts, queries);
    // One more is refused, and the status says why.
    QVERIFY(watchSearch(QStringLiteral("潍坊")));
    // The search itself went through; just the watch was refused. The box has to go back to
    // unchecked, or it would claim that this search is watched.
    QVERIFY(!form.Chk_AutoRefresh->isChecked());
    QCOMPARE(form.Watches()->Count(), TWatchList::MaxWatches);
    QCOMPARE(form.StatusText(0), WatchLimitText(TWatchList::MaxWatches));

    // Ctrl+2 and Ctrl+9 show the second and the ninth watch.
    QTest::keyClick(&form, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(form.ShownSearch(), form.Watches()->At(1));
    QCOMPARE(form.Edit_Cc->text(), queries[1]);
    QCOMPARE(entries->currentRow(), 1);
    QTest::keyClick(&form, Qt::Key_9, Qt::ControlModifier);
    // Keys count from one and the list from zero, so Ctrl+9 means index 8. This needs a limit of
    // at least nine watches.
    QCOMPARE(form.ShownSearch(), form.Watches()->At(8));

    // Filter words belong to the watch they were typed for.
    QTest::keyClick(&form, Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(form.Panel_Filter->Edit_Filter, QStringLiteral("T2"));
    QCOMPARE(form.ShownSearch()->FilterText(), QStringLiteral("T2"));
    QTest::keyClick(&form, Qt::Key_1, Qt::ControlModifier);
    // The first watch has no filter words, so the bar is emptied and hidden. Had T2 stayed in the
    // box, it would filter the wrong list.
    QVERIFY(form.Panel_Filter->Edit_Filter->text().isEmpty());
    QVERIFY(!form.Panel_Filter->isVisible());
    QTest::keyClick(&form, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(form.Panel_Filter->Edit_Filter->text(), QStringLiteral("T2"));
    QVERIFY(form.Panel_Filter->isVisible());
    // The panel comes after the filter bar in the Tab order.
    form.Panel_Filter->Btn_FilterClose->setFocus();
    QTest::keyClick(form.Panel_Filter->Btn_FilterClose, Qt::Key_Tab);
    // QCOMPARE needs both sides to be of the same type, hence the cast to QWidget.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entries));

    // Delete takes the selected watch away; the list it showed stays, searched by hand.
    TTicketSearch* second = form.Watches()->At(1);
    QTest::keyClick(entries, Qt::Key_Delete);
    QCOMPARE(form.Watches()->Count(), TWatchList::MaxWatches - 1);
    QCOMPARE(form.ShownSearch(), second);
    // The session outlives its place in the watch list and takes over as the one used for
    // searching by hand, so its rows stay on view.
    QCOMPARE(form.HandSearch(), second);
    QVERIFY(!form.Chk_AutoRefresh->isChecked());
    QCOMPARE(entries->count(), TWatchList::MaxWatches - 1);
    // So does the entry's context menu, for the entry picked.
    entries->setCurrentRow(4);
    TTicketSearch* fifth = form.ShownSearch();
    QCOMPARE(fifth, form.Watches()->At(4));
    QCOMPARE(entries->actions().size(), 2);
    // The entry's menu holds two actions, and removing the watch comes last. The other, for
    // editing, is covered by the edit dialog's test.
    QCOMPARE(entries->actions().back()->text(), QStringLiteral("取消关注"));
    entries->actions().back()->trigger();
    QCOMPARE(form.Watches()->Count(), TWatchList::MaxWatches - 2);
    // The pointer is only compared here, not followed, so this holds whether or not the session
    // still exists.
    QCOMPARE(form.Watches()->IndexOf(fifth), -1);
}

void TestOfferWatch::siteLimitShowsInTheStatusAndEveryEntry() {
    TWatchedWindow w(QStringLiteral("T25"));
    TForm_Tickets& form = *w.H.Form;
    w.H.Site.SetFaultPrefix("limit/600/");
    QVERIFY(w.RefreshOnTime());
    // Waits for the limit itself, as that is what the status and the entry are built from.
    QVERIFY(QTest::qWaitFor([&] { return form.Watches()->SiteLimitedUntil().isValid(); }, 30000));
    // Built from the time the watch list holds, so status and entry must both name that same time
    // of day.
    const QString limited = SiteLimitText(form.Watches()->SiteLimitedUntil().time());
    QCOMPARE(form.StatusText(0), limited);
    QCOMPARE(form.Panel_Watches->List_Watches->item(0)->text(), QStringLiteral("T25 ") + limited);
    // A search by hand still goes to the site.
    w.H.Form->Edit_Cc->clear();
    w.H.TypeAndEnter(QStringLiteral("潍坊"));
    QVERIFY(w.H.WaitForSearchesDone(2));
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("潍坊")));
}

void TestOfferWatch::siteLimitOnASearchByHandHoldsTheWatchesAfterOneIsSwitchedOff() {
    TWatchedWindow w(QStringLiteral("T25"));
    TForm_Tickets& form = *w.H.Form;
    TTicketSearch* t25 = form.ShownSearch();
    form.Edit_Cc->setText(QStringLiteral("K51"));
    form.Btn_RefreshClick();
    QVERIFY(QTest::qWaitFor([&] { return !form.HandSearch()->IsRunning(); }, 30000));
    form.Chk_AutoRefresh->click();
    QCOMPARE(form.Watches()->Count(), 2);
    // T25 switched off: its session goes back to searching by hand.
    QTest::keyClick(&form, Qt::Key_1, Qt::ControlModifier);
    form.Chk_AutoRefresh->click();
    QCOMPARE(form.Watches()->Count(), 1);
    // From here the same session serves searches by hand, so a limit reported to it has to be
    // passed on to the watch list, which no longer contains it.
    QCOMPARE(form.HandSearch(), t25);
    // The site asks it to wait ten minutes: K51 waits too.
    const size_t asked = w.H.SearchRequests().size();
    w.H.Site.SetFaultPrefix("limit/600/");
    w.H.PressEnter();
    // Both conditions are needed. Before the search starts the session isn't running either, so
    // the request count has to rise before a stopped session means that the answer is in.
    QVERIFY(QTest::qWaitFor(
        [&] { return w.H.SearchRequests().size() > asked && !t25->IsRunning(); }, 30000));
    QVERIFY(form.Watches()->SiteLimitedUntil().isValid());
    // The 600 seconds ran from the moment of the answer, so a few have passed by now. A gap of 595
    // to 605 is accepted.
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(form.Watches()->SiteLimitedUntil()) - 600) <=
            5);
    // K51 had no part in that search, yet its next refresh moves out to about ten minutes, beyond
    // the five-minute round that the chooser starts with.
    QVERIFY(DueAbout(form.Watches()->TimeToRefresh(), 600s, 50s));
}

void TestOfferWatch::editDialogSetsAndRemembersTheWatchsOwnSettings() {
    // The settings outlive the window, which writes them as it closes.
    QTemporaryDir home;
    TPelmoConfig config(home.filePath(QStringLiteral("PelmoSearch.ini")));
    // Locals are destroyed in reverse order: the window goes first and can still write its
    // settings, then the config, then the folder holding the file. Declaring the window earlier
    // would break this.
    TWatchedWindow w(QStringLiteral("T25"));
    TForm_Tickets& form = *w.H.Form;
    form.Remember(config, nullptr);
    TTicketSearch* watch = &w.Watch();
    // Gives the later check for zero rows its meaning: the list must have had rows for the train
    // types to hide.
    QVERIFY(w.Watch().SortedRows()->rowCount() > 0);
    QListWidget* entries = form.Panel_Watches->List_Watches;
    // Looked up afresh at each call, since every opening may be another object. It gives null when
    // no dialog is left.
    const auto dialog = [&] { return form.findChild<TEditWatchDialog*>(); };
    // Waits until the dialog object is gone and not merely hidden, so that the next lookup can't
    // find the old one.
    const auto closed = [&] { return QTest::qWaitFor([&] { return !dialog(); }, 30000); };
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // F2 on the entry opens it, every type checked, nothing else set.
    entries->setCurrentRow(0);
    entries->setFocus();
    QTest::keyClick(entries, Qt::Key_F2);
    QTRY_VERIFY_WITH_TIMEOUT(dialog() && dialog()->isVisible(), 30000);
    TEditWatchDialog* edit = dialog();
    QCOMPARE(edit->windowTitle(), QStringLiteral("编辑关注"));
    for (QCheckBox* box :
         {edit->Chk_HighSpeed, edit->Chk_Bullet, edit->Chk_Regular, edit->Chk_Other})
        QVERIFY(box->isChecked());
    QVERIFY(edit->Edit_Words->text().isEmpty() && edit->Edit_From->text().isEmpty() &&
            edit->Edit_To->text().isEmpty() && !edit->Chk_Paused->isChecked());
    // Every control of its own has an accessible name (the buttons say their text).
    for (QWidget* control : edit->findChildren<QWidget*>())
        if (control->focusPolicy() != Qt::NoFocus && !control->inherits("QPushButton"))
            QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    QCOMPARE(edit->Chk_Regular->text(), QStringLiteral("普速 (Z/T/K)"));
    // Runs only when a folder for the picture is named in the environment. It changes several
    // fields, so the steps after it set each of those again and come out the same either way.
    if (const QString dir = qEnvironmentVariable("PELMO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        edit->Edit_Words->setText(QStringLiteral("硬卧 -无座"));
        edit->Edit_From->setText(QStringLiteral("2026-12-08"));
        edit->Edit_To->setText(QStringLiteral("2026-12-10"));
        edit->Chk_Other->setChecked(false);
        QApplication::processEvents();
        QVERIFY(edit->grab().save(dir + QStringLiteral("/edit-watch.png")));
    }

    // A date it cannot read keeps it open, saying so, and changes nothing.
    edit->Edit_Words->setText(QStringLiteral("-无座"));
    edit->Chk_Regular->setChecked(false);
    edit->Chk_Other->setChecked(true);
    edit->Edit_From->setText(QStringLiteral("12/08"));
    edit->Edit_To->clear();
    edit->Chk_Paused->setChecked(true);
    edit->Buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(edit->isVisible() && edit->Label_Problem->isVisible());
    // The words and the pause were valid, but one unreadable date holds back the whole form:
    // settings are taken together or not at all.
    QVERIFY(watch->FilterText().isEmpty() && !watch->IsPaused());
    // Written with slashes it is taken: the watch has its settings at once.
    edit->Edit_From->setText(QStringLiteral("2026/12/08"));
    edit->Buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(closed());
    QCOMPARE(watch->FilterText(), QStringLiteral("-无座"));
    // The types are bit flags: clearing one box removes its bit from the full set and leaves the
    // rest.
    QCOMPARE(watch->TrainTypes(), TrainType::All & ~TrainType::Regular);
    // A null QDate leaves that end open, so the window runs from 8 December 2026 with no last day.
    QCOMPARE(watch->DateWindow(), (TDateWindow{QDate(2026, 12, 8), QDate()}));
    QVERIFY(watch->IsPaused());
    // T25 is a regular train: its rows leave the list; the entry says it is paused.
    QCOMPARE(watch->SortedRows()->rowCount(), 0);
    QCOMPARE(entries->item(0)->text(), QStringLiteral("T25 (已暂停)"));
    QCOMPARE(entries->item(0)->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("T25 (已暂停)"));
    QCOMPARE(form.Panel_Filter->Edit_Filter->text(), QStringLiteral("-无座"));
    // Holds in either case: no refresh came due, or one round passed and the paused watch was left
    // out of it.
    QVERIFY(!w.RefreshOnTime() || !watch->IsRunning());
    // And remembered.
    form.Service()->SaveNow();
    // Read back from the config and not from the window, so this checks what a later start would
    // find.
    const std::vector<TWatchEntry> kept = ReadWatchEntries(config);
    QCOMPARE(kept.size(), size_t(1));
    QCOMPARE(kept[0].Filter, QStringLiteral("-无座"));
    QCOMPARE(kept[0].Types, TrainType::All & ~TrainType::Regular);
    QCOMPARE(kept[0].Dates.From, QDate(2026, 12, 8));
    QVERIFY(kept[0].Paused);

    // A double-click on the entry opens it too, as does the context menu; they show what is set.
    const QRect place = entries->visualItemRect(entries->item(0));
    // The item's rectangle is in the viewport's coordinates, so the clicks go to the viewport and
    // not to the list widget around it.
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(entries->viewport(), Qt::LeftButton, {}, place.center());
    QTRY_VERIFY_WITH_TIMEOUT(dialog() && dialog()->isVisible(), 30000);
    QVERIFY(!dialog()->Chk_Regular->isChecked() && dialog()->Chk_Paused->isChecked());
    // The date was typed with slashes and comes back with dashes: the dialog writes out the stored
    // date, not the text typed.
    QCOMPARE(dialog()->Edit_From->text(), QStringLiteral("2026-12-08"));
    // Changed just before cancelling, so that the check below would notice a dialog that applies
    // its fields without OK.
    dialog()->Chk_Paused->setChecked(false);
    dialog()->reject();
    QVERIFY(closed());
    QVERIFY(watch->IsPaused());  // cancelled: nothing changed
    QAction* menuItem = entries->findChild<QAction*>(QStringLiteral("Act_EditWatch"));
    QVERIFY(menuItem && entries->actions().contains(menuItem));
    QCOMPARE(menuItem->text(), QStringLiteral("编辑关注..."));
    menuItem->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(dialog() && dialog()->isVisible(), 30000);
    dialog()->Chk_Paused->setChecked(false);
    dialog()->Buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(closed());
    QVERIFY(!watch->IsPaused());
    // With the pause gone the entry is back to the bare query, though the type, date and word
    // settings are still in force.
    QCOMPARE(entries->item(0)->text(), QStringLiteral("T25"));
}

// Creates the application object and runs the private slots in the order declared, once per data
// row where a slot has a matching _data slot. The include after it is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestOfferWatch)
#include "tst_offer_watch.moc"
