// The filter bar under the result list: Ctrl+F or the list's context menu
// opens it, the words narrow the list as they are typed, the status bar counts
// the rows shown, and closing it gives the list back whole.
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "SearchWindowHarness.h"
#include "app/TicketFilterBar.h"
#include "search/SearchChannel.h"
#include "search/SearchWorkers.h"
#include "search/TicketPage.h"
#include "search/Utf8Page.h"
#include "watch/TicketFilter.h"

namespace {

TSampleListing listing(const char* id, const char* train, const char* carriage, const char* depart,
                       const char* updated, const char* title) {
    return {id, train, "北京", "上海", carriage, depart, updated, title};
}

// A page whose cells hold what the table below looks for: a full-width train
// number in a title, a lower-case one, a date that is one row's departure and
// another's update, a circled digit.
const std::vector<TSampleListing> kPage = {
    listing("1", "T25", "硬卧", "2026-12-08", "2026-12-01 10:00",
            "转让12月8日T25次北京至上海硬卧中铺1张"),
    listing("2", "T25", "软卧", "2026-12-09", "2026-12-08 09:30", "转让12月9日T25次软卧下铺2张"),
    listing("3", "K1234", "硬卧", "2026-12-08", "2026-12-02 11:00",
            "转让12月8日K1234次青岛至北京硬卧上铺1张"),
    listing("4", "T26", "硬座", "2026-12-10", "2026-12-03 08:00", "急转Ｔ２６次硬座一张"),
    listing("5", "G101", "二等座", "2027-01-05", "2026-12-04 12:00", "转让g101次二等座"),
    listing("6", "D7", "一等座", "2027-01-06", "2026-12-05 09:00", "转让D7次⑧号车厢一等座"),
};

// The first cell of every row the list shows, in its order.
QStringList shownTitles(const TForm_Tickets& form) {
    QStringList titles;
    for (int row = 0; row < ShownRowCount(form); ++row) titles << ShownCell(form, row, 0);
    return titles;
}

QStringList titlesOf(const QList<int>& rows) {
    QStringList titles;
    for (int row : rows)
        titles << QString::fromStdString(kPage[static_cast<size_t>(row - 1)].Title);
    return titles;
}

// Replaces the filter box's text as an input method commits it.
void typeFilter(TForm_Tickets& form, const QString& text) {
    QLineEdit* box = form.Panel_Filter->Edit_Filter;
    box->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

// Ctrl+F, as the user presses it with the window active.
bool openFilterBar(TForm_Tickets& form) {
    if (!QTest::qWaitForWindowActive(&form)) return false;
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    return form.Panel_Filter->isVisible();
}

QString counted(const QString& status, int shown, int total) {
    return status + QStringLiteral(" 显示 %1/%2 条").arg(shown).arg(total);
}

}  // namespace

class TestListFilter : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void foldingAgreesWithUnicode_data();
    void foldingAgreesWithUnicode();
    void wordsNarrowTheList_data();
    void wordsNarrowTheList();
    void barOpensUnderTheListAndClosesToTheWholeList();
    void contextMenuItemOpensTheBar();
    void newSearchKeepsTheWordsAndCountsItsRows();
    void sortingAndSelectionGoByTheRowsShown();
};

void TestListFilter::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestListFilter::foldingAgreesWithUnicode_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII, both cases") << QStringLiteral("T25 K1234 g101 xyz@[`{");
    QTest::newRow("full-width letters and digits")
        << QStringLiteral("Ｔ２５ ｋ１２３４ ＡＢＣ ＸＹＺ");
    QTest::newRow("full-width signs") << QStringLiteral("１２－０８（硬卧）！～");
    QTest::newRow("ideographic space") << QStringLiteral("硬卧　上铺");
    QTest::newRow("Chinese") << QStringLiteral("转让12月8日T25次北京至上海硬卧中铺1张");
    QTest::newRow("circled digit") << QStringLiteral("⑧号车厢");
    QTest::newRow("Roman numeral") << QStringLiteral("Ⅻ次");
    QTest::newRow("compatibility ideograph") << QStringLiteral("\uF900");
    QTest::newRow("Kelvin sign") << QStringLiteral("\u212A");
    QTest::newRow("half-width katakana") << QStringLiteral("ｶﾀｶﾅ");
    QTest::newRow("full-width, then an uncommon character") << QStringLiteral("Ｔ２５ ⑧");
}

void TestListFilter::foldingAgreesWithUnicode() {
    // The filter's quick folding of common characters gives what Unicode's
    // compatibility normalisation and case folding give.
    QFETCH(QString, text);
    QCOMPARE(FoldForFilter(text), text.normalized(QString::NormalizationForm_KC).toCaseFolded());
}

void TestListFilter::wordsNarrowTheList_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QList<int>>("shown");  // rows of kPage, from 1
    QTest::newRow("carriage") << QStringLiteral("硬卧") << QList<int>{1, 3};
    QTest::newRow("train") << QStringLiteral("T25") << QList<int>{1, 2};
    QTest::newRow("part of a word") << QStringLiteral("卧") << QList<int>{1, 2, 3};
    QTest::newRow("Latin letters in the other case") << QStringLiteral("t25") << QList<int>{1, 2};
    QTest::newRow("typed lower, cell upper and lower") << QStringLiteral("g101") << QList<int>{5};
    QTest::newRow("full-width typed") << QStringLiteral("Ｔ２５") << QList<int>{1, 2};
    QTest::newRow("full-width in the cell") << QStringLiteral("t26") << QList<int>{4};
    QTest::newRow("two words, both must occur") << QStringLiteral("T25 硬卧") << QList<int>{1};
    QTest::newRow("words in different cells")
        << QStringLiteral("K1234 2026-12-08") << QList<int>{3};
    QTest::newRow("full-width blank between words")
        << QStringLiteral("硬卧　12-08") << QList<int>{1, 3};
    QTest::newRow("date, departure or update") << QStringLiteral("12-08") << QList<int>{1, 2, 3};
    QTest::newRow("blanks around words") << QStringLiteral("  二等座  ") << QList<int>{5};
    QTest::newRow("no match") << QStringLiteral("Z99") << QList<int>{};
    QTest::newRow("one word of two missing") << QStringLiteral("T25 软座") << QList<int>{};
    QTest::newRow("no word across two cells") << QStringLiteral("T25硬卧") << QList<int>{};
    QTest::newRow("circled digit in the cell") << QStringLiteral("8号") << QList<int>{6};
    QTest::newRow("only blanks") << QStringLiteral("   ") << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("word to leave out") << QStringLiteral("-硬卧") << QList<int>{2, 4, 5, 6};
    QTest::newRow("word to keep and word to leave out")
        << QStringLiteral("T25 -软卧") << QList<int>{1};
    QTest::newRow("left out in any cell, either case")
        << QStringLiteral("-t25 -2027-01-06") << QList<int>{3, 4, 5};
    QTest::newRow("left out as part of a cell") << QStringLiteral("-座") << QList<int>{1, 2, 3};
    QTest::newRow("full-width minus") << QStringLiteral("－硬卧") << QList<int>{2, 4, 5, 6};
    QTest::newRow("minus alone leaves nothing out") << QStringLiteral("T25 -") << QList<int>{1, 2};
    QTest::newRow("minus inside a word is part of it") << QStringLiteral("12-09") << QList<int>{2};
}

void TestListFilter::wordsNarrowTheList() {
    QFETCH(QString, words);
    QFETCH(QList<int>, shown);
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    ParseTicketPage(*form.SearchChannel(),
                    DecodeUtf8Page(TSampleListings::SearchPage(h.Site.Root(), "T25", kPage)),
                    form.LatestSearch());
    QCOMPARE(ShownRowCount(form), int(kPage.size()));
    const QString status = form.StatusText(0);

    QVERIFY(openFilterBar(form));
    typeFilter(form, words);
    QCOMPARE(shownTitles(form), titlesOf(shown));
    // Counts only while there are words to filter by.
    const bool filtering = !words.trimmed().isEmpty();
    QCOMPARE(form.StatusText(0),
             filtering ? counted(status, int(shown.size()), int(kPage.size())) : status);
    // Each shown row keeps its own record.
    for (int row = 0; row < ShownRowCount(form); ++row)
        QCOMPARE(QString::fromStdString(ShownTickData(form, row)->Url),
                 QString::fromStdString(TSampleListings::ListingUrl(
                     h.Site.Root(), kPage[static_cast<size_t>(shown[row] - 1)])));
}

void TestListFilter::barOpensUnderTheListAndClosesToTheWholeList() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    const TShownRows all = h.Rows();
    TTicketFilterBar* bar = form.Panel_Filter;
    QVERIFY(!bar->isVisible());
    const QRect listBefore = form.ListView1->geometry();
    const QRect statusBefore = form.StatusBar->geometry();

    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(bar->Edit_Filter));
    QCOMPARE(bar->Edit_Filter->accessibleName(), QStringLiteral("筛选"));
    QCOMPARE(bar->Edit_Filter->placeholderText(), QStringLiteral("筛选: 如 硬卧 12-08"));
    // Under the list, above the status bar, as wide as the list.
    QTRY_VERIFY(bar->mapTo(&form, QPoint(0, 0)).y() >=
                form.ListView1->mapTo(&form, QPoint(0, form.ListView1->height())).y());
    QVERIFY(bar->mapTo(&form, QPoint(0, bar->height())).y() <= form.StatusBar->y());
    QCOMPARE(bar->width(), form.ListView1->width());

    QTest::keyClicks(bar->Edit_Filter, QStringLiteral("t25 12-2"));
    const int shown = ShownRowCount(form);
    QVERIFY(shown > 0 && shown < all.size());
    QCOMPARE(form.StatusText(0), counted(kDone, shown, int(all.size())));

    // Esc in the box: the words go, the bar hides, the list and status are as before.
    QTest::keyClick(bar->Edit_Filter, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->Edit_Filter->text(), QString());
    QCOMPARE(h.Rows(), all);
    QCOMPARE(form.StatusText(0), kDone);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.ListView1));
    QTRY_COMPARE(form.ListView1->geometry(), listBefore);
    QCOMPARE(form.StatusBar->geometry(), statusBefore);

    // Ctrl+F again from the search box; the close button does what Esc does.
    form.Edit_Cc->setFocus();
    QTest::keyClick(form.Edit_Cc, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QTest::keyClicks(bar->Edit_Filter, QStringLiteral("Z99"));
    QCOMPARE(ShownRowCount(form), 0);
    QTest::mouseClick(bar->Btn_FilterClose, Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QCOMPARE(h.Rows(), all);
    QCOMPARE(form.StatusText(0), kDone);
}

void TestListFilter::contextMenuItemOpensTheBar() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QStringList items;
    // The menu runs its own loop; the item is picked from inside it.
    QTimer::singleShot(0, &form, [&] {
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions()) items << action->text();
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(menu->actions().front()).center());
    });
    // What a right-click on the list leads to.
    QWidget* viewport = form.ListView1->viewport();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, viewport->rect().center(),
                                 viewport->mapToGlobal(viewport->rect().center()));
    QApplication::sendEvent(viewport, &rightClick);
    QCOMPARE(items, (QStringList{QStringLiteral("筛选...(Ctrl+F)"), QStringLiteral("历史记录..."),
                                 QStringLiteral("导出CSV..."), QStringLiteral("设置...")}));
    QTRY_VERIFY(form.Panel_Filter->isVisible());
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.Panel_Filter->Edit_Filter));
}

void TestListFilter::newSearchKeepsTheWordsAndCountsItsRows() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    QVERIFY(openFilterBar(form));
    typeFilter(form, QStringLiteral("软卧"));
    const auto expected = [&](const QString& query) {
        TShownRows rows;
        for (const TShownRow& row : h.ExpectedRows(query))
            if (row.Carriage.contains(QStringLiteral("软卧"))) rows << row;
        return rows;
    };

    form.Edit_Cc->setFocus();
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    const int t25 = int(h.ExpectedRows(QStringLiteral("T25")).size());
    QVERIFY(expected(QStringLiteral("T25")).size() > 1);
    QCOMPARE(h.Rows(), expected(QStringLiteral("T25")));
    QCOMPARE(h.Statuses.last(), counted(kDone, int(expected(QStringLiteral("T25")).size()), t25));

    // Emptied for the new search, the list counts 0/0 under the old status
    // at first; the search is over once its own end follows its start.
    h.Statuses.clear();
    form.Edit_Cc->clear();
    h.TypeAndEnter(QStringLiteral("北京"));
    QTRY_VERIFY_WITH_TIMEOUT(h.Statuses.indexOf(counted(kUpdating, 0, 0)) >= 0 &&
                                 h.Statuses.last().startsWith(kDone) &&
                                 form.Btn_Refresh->isEnabled(),
                             30000);
    QCOMPARE(form.Panel_Filter->Edit_Filter->text(), QStringLiteral("软卧"));
    const TShownRows beijing = expected(QStringLiteral("北京"));
    QVERIFY(beijing.size() > expected(QStringLiteral("T25")).size());
    QCOMPARE(h.Rows(), beijing);
    QVERIFY(h.Statuses.contains(counted(kUpdating, 0, 0)));
    QCOMPARE(h.Statuses.last(), counted(kDone, int(beijing.size()),
                                        int(h.ExpectedRows(QStringLiteral("北京")).size())));
}

void TestListFilter::sortingAndSelectionGoByTheRowsShown() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    const TShownRows all = h.Rows();
    // The last 软卧 row of the page, selected while the whole list shows.
    int picked = -1;
    for (int row = 0; row < all.size(); ++row)
        if (all[row].Carriage == QStringLiteral("软卧")) picked = row;
    QVERIFY(picked > 0);
    QVERIFY(all[picked].Url);
    const QString address = *all[picked].Url;
    SelectShownRow(form, picked);

    // The row moves up as others are hidden; the selection goes with it.
    QVERIFY(openFilterBar(form));
    typeFilter(form, QStringLiteral("软卧"));
    QVERIFY(ShownRowCount(form) < picked + 1);
    QVERIFY(form.SelectedTickData());
    QCOMPARE(QString::fromStdString(form.SelectedTickData()->Url), address);
    QTest::keyClick(form.ListView1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), address);

    // A header click sorts the rows shown, and only them.
    ClickHeader(form, 3);
    const QStringList dates = ShownColumn(h.Rows(), &TShownRow::Depart);
    QStringList expectedDates;
    for (const TShownRow& row : all)
        if (row.Carriage == QStringLiteral("软卧")) expectedDates << row.Depart;
    std::sort(expectedDates.begin(), expectedDates.end());
    QCOMPARE(dates, expectedDates);
    QCOMPARE(QString::fromStdString(form.SelectedTickData()->Url), address);

    // Hidden by the words, the row is no longer selected: Ctrl+C copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    typeFilter(form, QStringLiteral("硬座"));
    QVERIFY(ShownRowCount(form) > 0);
    QVERIFY(!form.SelectedTickData());
    QTest::keyClick(form.ListView1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
}

QTEST_MAIN(TestListFilter)
#include "tst_list_filter.moc"
