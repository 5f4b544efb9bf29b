/*
 * Drives the real ticket search window with simulated keys and clicks against a sample site, then
 * compares the status texts, the list rows and the requests the site recorded. Most tests build a
 * harness, whose argument is a path prefix that makes the site redirect, fail or hold its answer,
 * then type a query, wait for a given number of finished searches and compare. The fetches run on
 * workers, so a comparison made before that wait would race with them. Window and site belong to
 * one test; the workers are shared by the process and are waited for between tests.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QtTest>

#include "Common/CommUnits/ZarnLinkLabel.h"
#include "SearchWindowHarness.h"
#include "search/SearchChannel.h"
#include "search/SearchWorkers.h"
#include "search/TicketPage.h"
#include "search/Utf8Page.h"
#include "watch/WatchList.h"

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row with
// a new harness.
class TestSearchWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void windowOpensAsDesigned();
    void searchListsTheSitesOffers();
    void queryReachesTheSiteAsTyped_data();
    void queryReachesTheSiteAsTyped();
    void emptyTextDoesNothing();
    void onlyEnterStartsASearch();
    void redirectIsFollowed();
    void failedFetchSaysWhy_data();
    void failedFetchSaysWhy();
    void siteLimitTextGoesOnceTheWaitIsOver();
    void secondSearchWaitsForTheFirst();
    void closingMidSearchReleasesTheWorker();
    void headerClickSortsUntilTheNextSearch();
    void sortHoldsWhileRowsArrive();
    void newSearchSortsByItsOwnDates();
    void rowsOfAnOlderSearchNeverLandInANewList();
    void longListNeedsNoSidewaysScrolling();
};

void TestSearchWindow::cleanup() {
    // Runs after each test and each data row, when the harness local to the test is already gone.
    // A worker still busy here would run on into the next test, so not ending within 30 s is a
    // failure.
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestSearchWindow::windowOpensAsDesigned() {
    // Qt's minimal platform plugin (the Windows tests without a display) draws
    // every character as a box of the font's height: no widths to fit to.
    if (QGuiApplication::platformName() == QStringLiteral("minimal"))
        QSKIP("the minimal platform plugin has no real fonts to fit the columns to");
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    const QString home = QString::fromUtf8(HomePageUrl);
    QCOMPARE(form.windowTitle(), QStringLiteral("火车票转让信息查询 - ") + home);
    QCOMPARE(QApplication::applicationDisplayName(), form.windowTitle());
    QCOMPARE(form.StatusText(0), QStringLiteral("官方网站: ") + home);
    // The system menu font replaces the font the design names.
    QCOMPARE(form.font().family(), QApplication::font("QMenu").family());
    QCOMPARE(form.font().pointSizeF(), QApplication::font("QMenu").pointSizeF());

    // The order matters beyond this test: the sorting tests address the departure date by its
    // index, 3.
    const QStringList headers{QStringLiteral("标题"), QStringLiteral("车次"),
                              QStringLiteral("车厢类型"), QStringLiteral("发车日期"),
                              QStringLiteral("更新时间")};
    // The design's widths; a font too wide for a header or the dates moves
    // pixels from the title to that column, and the list keeps its total width.
    const int widths[] = {270, 80, 70, 108, 108};
    QCOMPARE(form.ListView1->model()->columnCount(), 5);
    int total = 0;
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(ShownHeader(form, c), headers[c]);
        if (c == 0)
            QVERIFY(form.ListView1->columnWidth(c) <= widths[c]);
        else
            QVERIFY(form.ListView1->columnWidth(c) >= widths[c]);
        total += form.ListView1->columnWidth(c);
    }
    // The title also leaves room for the vertical scroll bar.
    const int scrollBar = form.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                    form.ListView1->verticalScrollBar());
    // The design's widths add up to 636, so with a scroll bar 16 pixels wide the columns must take
    // 620. The bar's width is asked of the style because it differs between platforms.
    QCOMPARE(total, 270 + 80 + 70 + 108 + 108 - scrollBar);
    QCOMPARE(form.Btn_Refresh->text(), QStringLiteral("查询(&Q)"));
    QCOMPARE(form.Btn_Refresh->height(), form.Edit_Cc->height());
    QCOMPARE(form.Edit_Cc->toolTip(), QStringLiteral("输入车次或站名,比如可以输入T25或者潍坊"));
    // The field has the focus from the start, so a user can type without clicking first.
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.Edit_Cc));
    // Screen readers get a Chinese name for every control.
    QCOMPARE(form.Edit_Cc->accessibleName(), QStringLiteral("车次或站名"));
    QCOMPARE(form.Btn_Refresh->accessibleName(), QStringLiteral("查询"));
    QCOMPARE(form.ListView1->accessibleName(), QStringLiteral("转让信息列表"));
    QVERIFY(!form.ListView1->accessibleDescription().isEmpty());
    // Tab order: the search row left to right (the watch's two controls
    // last), then the list.
    QCOMPARE(form.Edit_Cc->nextInFocusChain(), static_cast<QWidget*>(form.Btn_Refresh));
    // nextInFocusChain also returns widgets that take no focus, so these checks demand direct
    // neighbours: any widget put between two of them breaks the test, even one that Tab would
    // skip.
    QCOMPARE(form.Btn_Refresh->nextInFocusChain(), static_cast<QWidget*>(form.Link_HomePage));
    QCOMPARE(form.Link_HomePage->nextInFocusChain(), static_cast<QWidget*>(form.Link_Dunix));
    QCOMPARE(form.Link_Dunix->nextInFocusChain(), static_cast<QWidget*>(form.Chk_AutoRefresh));
    QCOMPARE(form.Chk_AutoRefresh->nextInFocusChain(),
             static_cast<QWidget*>(form.Cmb_RefreshInterval));
    QCOMPARE(form.Cmb_RefreshInterval->nextInFocusChain(), static_cast<QWidget*>(form.ListView1));
}

void TestSearchWindow::searchListsTheSitesOffers() {
    TSearchWindowHarness h;
    QTest::keyClicks(h.Form->Edit_Cc, QStringLiteral("T25"));
    h.PressEnter();
    QVERIFY(h.WaitForSearchesDone(1));

    QCOMPARE(h.Statuses, (QStringList{kUpdating, kDone}));
    const TShownRows expected = h.ExpectedRows(QStringLiteral("T25"));
    // Guards the comparison below: two empty lists would be equal too.
    QVERIFY(expected.size() >= 5);
    QCOMPARE(h.Rows(), expected);

    // The request is compared as the site received it, headers included, so a change in how the
    // program introduces itself shows up here.
    const auto requests = h.SearchRequests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].Method, std::string("GET"));
    QCOMPARE(requests[0].Version, std::string("HTTP/1.1"));
    QCOMPARE(requests[0].Target, std::string("/search.php?T=Ticket&Cat=sale&q=T25"));
    QCOMPARE(requests[0].Accept, std::string("text/html, */*"));
    QCOMPARE(requests[0].UserAgent, std::string("Mozilla/3.0 (compatible; Indy Library)"));
}

// Each target is only the tail of the request; the test puts the fixed path and parameters in
// front of it.
void TestSearchWindow::queryReachesTheSiteAsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    // GBK takes two bytes per character here, so the two characters become four escapes; UTF-8
    // would give six.
    QTest::newRow("station in Chinese goes as GBK")
        << QStringLiteral("潍坊") << QStringLiteral("q=%CE%AB%B7%BB");
    QTest::newRow("blank") << QStringLiteral("T 25") << QStringLiteral("q=T%2025");
    // The typed ampersand is not escaped, so the site sees a second Cat parameter after the fixed
    // Cat=sale.
    QTest::newRow("ampersand stays") << QStringLiteral("K1&Cat=x") << QStringLiteral("q=K1&Cat=x");
    // The percent sign is left alone; escaping it would send K%252B1, which the site would read as
    // the literal text K%2B1.
    QTest::newRow("escape typed by the user stays")
        << QStringLiteral("K%2B1") << QStringLiteral("q=K%2B1");
    // Left unescaped, the hash would begin a fragment, which HTTP does not send, and the site
    // would be asked for G alone.
    QTest::newRow("hash is not a fragment") << QStringLiteral("G#1") << QStringLiteral("q=G%231");
}

void TestSearchWindow::queryReachesTheSiteAsTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, target);
    TSearchWindowHarness h;
    h.TypeAndEnter(typed);
    QVERIFY(h.WaitForSearchesDone(1));
    const auto requests = h.SearchRequests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(QString::fromStdString(requests[0].Target),
             QStringLiteral("/search.php?T=Ticket&Cat=sale&") + target);
    // Only the station query has its rows compared; the other queries are about the request line
    // alone.
    if (typed == QStringLiteral("潍坊")) {
        QVERIFY(!h.ExpectedRows(typed).isEmpty());
        QCOMPARE(h.Rows(), h.ExpectedRows(typed));
    }
}

void TestSearchWindow::emptyTextDoesNothing() {
    TSearchWindowHarness h;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    const TShownRows rows = h.Rows();
    QVERIFY(!rows.isEmpty());

    // Both ways of starting a search are tried with the field empty, while the list still holds
    // the rows of the first search.
    h.Form->Edit_Cc->clear();
    h.PressEnter();
    h.Form->Btn_Refresh->click();
    QCOMPARE(h.Rows(), rows);
    QCOMPARE(h.Statuses, (QStringList{kUpdating, kDone}));
    // A search started by mistake would have reached the site by the time its worker ended, so the
    // counts below are final rather than merely early.
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
    QCOMPARE(h.SearchRequests().size(), size_t(1));
    QCOMPARE(h.Statuses.size(), 2);
}

void TestSearchWindow::onlyEnterStartsASearch() {
    TSearchWindowHarness h;
    QTest::keyClicks(h.Form->Edit_Cc, QStringLiteral("T25"));
    QTest::keyClick(h.Form->Edit_Cc, Qt::Key_J, Qt::ControlModifier);  // a line feed
    QTest::keyClick(h.Form->Edit_Cc, Qt::Key_Space);
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
    // Meaningful only after the wait above, since a request from a running worker could still be
    // on its way.
    QVERIFY(h.SearchRequests().empty());
    QVERIFY(h.Statuses.isEmpty());

    QTest::keyClick(h.Form->Edit_Cc, Qt::Key_Enter);  // the keypad's Enter counts too
    QVERIFY(h.WaitForSearchesDone(1));
    QCOMPARE(h.SearchRequests().size(), size_t(1));
}

void TestSearchWindow::redirectIsFollowed() {
    TSearchWindowHarness h("moved/moved/");
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    QCOMPARE(h.Statuses, (QStringList{kUpdating, kDone}));
    QCOMPARE(h.Rows(), h.ExpectedRows(QStringLiteral("T25")));
    // Two redirects and the page itself: each "moved/" in the prefix costs one request.
    QCOMPARE(h.SearchRequests().size(), size_t(3));
}

void TestSearchWindow::failedFetchSaysWhy_data() {
    QTest::addColumn<QString>("rootSuffix");
    QTest::addColumn<bool>("serverRunning");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("requests");
    QTest::newRow("not found") << QStringLiteral("status/404/") << true
                               << QStringLiteral("更新失败.(HTTP 404)") << 1;
    QTest::newRow("server error") << QStringLiteral("status/500/") << true
                                  << QStringLiteral("更新失败.(HTTP 500)") << 1;
    // A 204 has no body, so the search ends as done with an empty list, not as a failure.
    QTest::newRow("no content is success") << QStringLiteral("status/204/") << true << kDone << 1;
    // The first request and the 15 redirects followed make 16; the sixteenth redirect is the one
    // refused.
    QTest::newRow("endless redirects stop after 15")
        << QStringLiteral("loop/") << true << QStringLiteral("更新失败.(重定向次数过多)") << 16;
    QTest::newRow("connection closed mid-body")
        << QStringLiteral("cut/") << true << QStringLiteral("更新失败.(连接中断)") << 1;
    // Nothing listens, so no request is ever recorded.
    QTest::newRow("server not running")
        << QString() << false << QStringLiteral("更新失败.(无法连接服务器)") << 0;
}

void TestSearchWindow::failedFetchSaysWhy() {
    QFETCH(QString, rootSuffix);
    QFETCH(bool, serverRunning);
    QFETCH(QString, status);
    QFETCH(int, requests);
    TSearchWindowHarness h(rootSuffix.toStdString());
    // Stopped only after the harness has built the window, which therefore still points at the
    // address the site had.
    if (!serverRunning) h.Site.Stop();

    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    QCOMPARE(h.Statuses, (QStringList{kUpdating, status}));
    // Holds for the connection cut mid-body as well: no rows from a partial page may be shown.
    QCOMPARE(h.Rows(), TShownRows());
    QVERIFY(h.Form->Btn_Refresh->isEnabled());
    QCOMPARE(h.SearchRequests().size(), size_t(requests));
}

void TestSearchWindow::siteLimitTextGoesOnceTheWaitIsOver() {
    TSearchWindowHarness h;
    const TWatchList& watches = *h.Form->Watches();
    // Set once the window exists, so the limit meets the search and the window's root stays the
    // plain one.
    h.Site.SetFaultPrefix("limit/2/");
    h.TypeAndEnter(QStringLiteral("T25"));
    QTRY_VERIFY_WITH_TIMEOUT(watches.SiteLimitedUntil().isValid(), 30000);
    // Has to be read while the limit still stands, because the text is replaced when the wait
    // ends.
    QCOMPARE(h.Form->StatusText(0), SiteLimitText(watches.SiteLimitedUntil().time()));
    // The search by hand is shown, and has no refresh whose text would follow.
    QTRY_VERIFY_WITH_TIMEOUT(!watches.SiteLimitedUntil().isValid(), 30000);
    const QString status = h.Form->StatusText(0);
    // The clock may enter a new minute between the writing of the text and this check: written at
    // 10:59:59 and checked at 11:00:00, it matches only the second form, which goes back 60
    // seconds.
    QVERIFY2(status == SiteLimitOverText(QTime::currentTime()) ||
                 status == SiteLimitOverText(QTime::currentTime().addSecs(-60)),
             qPrintable(status));
}

void TestSearchWindow::secondSearchWaitsForTheFirst() {
    TSearchWindowHarness h("hold/");
    h.TypeAndEnter(QStringLiteral("T25"));
    // The first search must be at the site before the button and status are checked, or they could
    // be read too early.
    QVERIFY(h.WaitForRequests(1));
    QVERIFY(!h.Form->Btn_Refresh->isEnabled());
    QCOMPARE(h.Statuses, QStringList{kUpdating});

    // Enter works while the button is disabled; the second search queues behind the first.
    h.PressEnter();
    h.Site.Release();
    // The second request can only come once the first search is finished, so it is waited for
    // before the site is told to release again.
    QVERIFY(h.WaitForRequests(2));
    h.Site.Release();
    QVERIFY(h.WaitForSearchesDone(2));
    // The order shows the queueing: the second search announces itself only after the first is
    // done, never in between.
    QCOMPARE(h.Statuses, (QStringList{kUpdating, kDone, kUpdating, kDone}));
    QVERIFY(h.Form->Btn_Refresh->isEnabled());
    QCOMPARE(h.Rows(), h.ExpectedRows(QStringLiteral("T25")));
}

void TestSearchWindow::closingMidSearchReleasesTheWorker() {
    TSearchWindowHarness h("hold/");
    h.TypeAndEnter(QStringLiteral("T25"));
    h.PressEnter();  // a second search waiting for the first
    QVERIFY(h.WaitForRequests(1));
    // Destroys the window while one worker waits for the site and the other for its turn.
    h.Form.reset();
    // The held request is never released: the workers must end without it.
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
    // Still one: the queued search gave up without asking the site.
    QCOMPARE(h.SearchRequests().size(), size_t(1));
}

void TestSearchWindow::headerClickSortsUntilTheNextSearch() {
    TSearchWindowHarness h;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    const TShownRows pageOrder = h.ExpectedRows(QStringLiteral("T25"));
    QHeaderView* header = h.Form->ListView1->header();
    // Reads the list anew at each call, so it gives the order after the latest click.
    const auto dates = [&] { return ShownColumn(h.Rows(), &TShownRow::Depart); };

    ClickHeader(*h.Form, 3);  // departure date, earliest first
    const QStringList pageDates = ShownColumn(pageOrder, &TShownRow::Depart);
    QStringList sorted = pageDates;
    // Sorting the dates as text stands in for sorting them by time, which works as long as they
    // are written year first with fixed-width parts.
    std::sort(sorted.begin(), sorted.end());
    QVERIFY(pageDates != sorted);  // the site's order is not already by date
    QCOMPARE(dates(), sorted);
    ClickHeader(*h.Form, 3, 45);  // and the other way
    std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(dates(), sorted);
    QCOMPARE(h.Rows().size(), pageOrder.size());

    // The field still holds T25, so Enter alone repeats the search.
    h.PressEnter();  // a new search shows the page's order again
    QVERIFY(h.WaitForSearchesDone(2));
    QCOMPARE(h.Rows(), pageOrder);
    QVERIFY(!header->isSortIndicatorShown());
}

void TestSearchWindow::sortHoldsWhileRowsArrive() {
    // The site's T25 listings arrive in two batches; the user sorts by the
    // departure date after the first. The second lands in date order too.
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    const std::vector<TSampleListing> hits = h.Site.Listings().Matching("T25");
    QVERIFY(hits.size() >= 6);
    // An odd count leaves the larger part for the second batch: 7 listings split into 3 and 4.
    const size_t half = hits.size() / 2;
    // Feeds a page built from some of the listings straight to the parser, with no fetch or
    // worker, so the test decides exactly when each batch comes. The rows carry the latest
    // search's number, as rows of any other search would be turned away.
    const auto deliver = [&](std::vector<TSampleListing> part) {
        ParseTicketPage(*form.SearchChannel(),
                        DecodeUtf8Page(TSampleListings::SearchPage(h.Site.Root(), "T25", part)),
                        form.LatestSearch());
    };
    form.ClearTicketList();
    deliver({hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(half)});
    QCOMPARE(ShownRowCount(form), int(half));
    ClickHeader(form, 3);
    deliver({hits.begin() + static_cast<std::ptrdiff_t>(half), hits.end()});

    QStringList dates;
    for (int row = 0; row < ShownRowCount(form); ++row) dates << ShownCell(form, row, 3);
    QCOMPARE(dates.size(), int(hits.size()));
    QStringList sorted = dates;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(dates, sorted);
    // Both sides are sorted first because listings with the same date may stand in either order;
    // this checks that none was lost or doubled.
    QCOMPARE(Sorted(h.Rows()), Sorted(h.ExpectedRows(QStringLiteral("T25"))));
}

void TestSearchWindow::newSearchSortsByItsOwnDates() {
    // Dates read for one search's rows are not taken for the next one's.
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    QHeaderView* header = form.ListView1->header();
    // Sets the sort through the header instead of a click, and shows the indicator first because a
    // new search hides it.
    const auto sortByDateAndRead = [&] {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(3, Qt::DescendingOrder);
        QStringList dates;
        for (int row = 0; row < ShownRowCount(form); ++row) dates << ShownCell(form, row, 3);
        return dates;
    };
    for (const QString& query : {QStringLiteral("T25"), QStringLiteral("潍坊")}) {
        form.Edit_Cc->clear();
        h.TypeAndEnter(query);
        // The harness counts searches over its whole life, so the second query waits for two.
        QVERIFY(h.WaitForSearchesDone(query == QStringLiteral("T25") ? 1 : 2));
        QStringList expected = ShownColumn(h.ExpectedRows(query), &TShownRow::Depart);
        std::sort(expected.begin(), expected.end(), std::greater<>());
        QCOMPARE(sortByDateAndRead(), expected);
    }
}

void TestSearchWindow::rowsOfAnOlderSearchNeverLandInANewList() {
    // A batch the previous search sent is still waiting for the UI thread
    // when Enter starts a new search, which fails. The emptied list belongs
    // to the new search at once, so the old rows are turned away.
    TSearchWindowHarness h("status/404/");
    TForm_Tickets& form = *h.Form;
    // Taken before Enter, so it is the number of the search about to be replaced.
    const std::uint64_t older = form.LatestSearch();
    std::shared_ptr<TSearchChannel> channel = form.SearchChannel();
    // Queued, so the batch is delivered from the event loop and not at this call. The captured
    // shared pointer keeps the channel alive until then.
    QMetaObject::invokeMethod(
        &form,
        [channel, older] {
            channel->RunOnUi([older](ISearchReport& report) {
                std::vector<TTicketListing> rows(1);
                rows[0].Cells[0] = QStringLiteral("旧的一条");
                report.AddTicketRows(older, std::move(rows));
            });
        },
        Qt::QueuedConnection);
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    QCOMPARE(h.Statuses.last(), QStringLiteral("更新失败.(HTTP 404)"));
    // The new search fails and brings no rows of its own, so any row here could only be the old
    // one.
    QCOMPARE(h.Rows(), TShownRows());
}

void TestSearchWindow::longListNeedsNoSidewaysScrolling() {
    TSearchWindowHarness h("many/300/");
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    QCOMPARE(ShownRowCount(*h.Form), 300);
    // The bar appears only after the layout has run, hence the retry. The sideways bar is checked
    // afterwards because the vertical one narrows the space for the columns, which is when they
    // could stop fitting.
    QTRY_VERIFY(h.Form->ListView1->verticalScrollBar()->isVisible());
    QVERIFY(!h.Form->ListView1->horizontalScrollBar()->isVisible());
}

QTEST_MAIN(TestSearchWindow)
#include "tst_search_window.moc"
