// The history of a watch as the store holds it, and CSV exports of it and of
// the rows the list shows, through the real window and a store in a folder of
// the test's.
#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "app/HistoryDialog.h"
#include "app/PelmoMain.h"
#include "app/StatsChart.h"
#include "app/TicketFilterBar.h"
#include "app/WatchStatsView.h"
#include "search/SearchWorkers.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/WatchService.h"

// Checks what the window tells and exports about a watch's offers, from pages of listings written
// to a real store to the text of the dialog, its charts and the saved files. Most tests record
// pages at fixed times, hand the store to a window, add a watch and then open the history through
// the window's own action. The helpers wait for the store and the dialog to finish, since both may
// answer later through the event loop. Save dialogs are replaced by a function that returns a
// path, so nothing waits for a user. Each test works in a temporary folder of its own, but they
// share one process, which matters to the test of the chart library.
class TestHistoryExport : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void historyShowsEveryOfferWithItsTimesAndTheGoneMarked();
    void historyIsOnlyForAWatchWithAStore();
    void longHistoryIsListedWhole();
    void historyExportsAsCsv();
    // Qt Test runs the slots in the order they are declared. This one has to stay above the
    // pattern tests, because a library once mapped by them would make its first libraryLoaded
    // check fail.
    void chartLibraryLoadedWithTheFirstPictures();
    void patternTabDrawsWhenOffersComeAndHowLongTheyStay();
    void patternTabWaitsForEnoughOffers();
    void exportWritesTheRowsShownInTheirOrderAndFilter();
    void cancelledOrFailedExportLeavesNoFile();
};

namespace {

// Fills the five text cells in column order: title, train, carriage, departure, updated. Carriage
// and update time are the same for every listing, so tests tell offers apart by the other cells
// and the URL.
TTicketListing listing(const QString& title, const QString& train, const QString& departure,
                       const char* url) {
    return {{title, train, QStringLiteral("硬卧"), departure, QStringLiteral("05-01 08:00")},
            {url}};
}

// A full hour of a day in May 2024, in local time; the day has to be 1 to 31 to give a valid date.
QDateTime at(int day, int hour) {
    return QDateTime(QDate(2024, 5, day), QTime(hour, 0));
}

// Records each page in the store and waits until it is written.
void record(TOfferStore& store, const QString& text, std::vector<TTicketListing> page,
            const QDateTime& when) {
    bool written = false;
    // The page is moved into the store, and the callback is what shows that the write is over.
    // Tests can then record the next page knowing that this one is in.
    store.RecordRefresh(text, std::move(page), when, &store,
                        [&](const TRecordedRefresh&) { written = true; });
    // A failed QVERIFY returns from this helper alone: the test is marked as failed, but its
    // caller runs on.
    QVERIFY(QTest::qWaitFor([&] { return written; }, 30000));
}

// Gives an empty array for a file that can't be opened as well as for an empty one, so comparing
// with the expected bytes fails in both cases.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window remembering in the folder, with a T25 watch shown.
struct TWatchedWindow {
    explicit TWatchedWindow(const QTemporaryDir& dir)
        : Settings(dir.filePath(QStringLiteral("PelmoSearch.ini"))),
          Store(dir.filePath(QStringLiteral("offers.sqlite"))) {}
    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes while the store and the settings it was given still exist.
    TPelmoConfig Settings;
    TOfferStore Store;
    TForm_Tickets Form;
};

THistoryDialog* openHistory(TForm_Tickets& form) {
    form.Action_History->trigger();
    auto* dialog = form.findChild<THistoryDialog*>();
    if (dialog && dialog->Btn_Export->isEnabled()) return dialog;  // all listed already
    // No events are handled between the check of the button above and this spy, so a listing that
    // ends later through the event loop is still caught by the wait.
    QSignalSpy loaded(dialog, &THistoryDialog::HistoryLoaded);
    return dialog && loaded.wait(30000) ? dialog : nullptr;
}

// Every save dialog of the window answers Path; Suggested gets the name it offered.
void answerSaveWith(TForm_Tickets& form, const QString& path, QString& suggested) {
    // The path is copied into the function but the suggested name is written through a reference,
    // so the caller's string has to outlive every save the window may ask for.
    form.AskSaveFileName = [path, &suggested](QWidget*, const QString& name) {
        suggested = name;
        return path;
    };
}

// The UTF-8 byte order mark, expected in front of both kinds of CSV. It has to be cut off before
// the header line is compared as text.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

}  // namespace

void TestHistoryExport::cleanup() {
    // Runs after each test, once the test's own window and folder are gone. Waiting here keeps
    // background work of one test from running on into the next.
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestHistoryExport::historyShowsEveryOfferWithItsTimesAndTheGoneMarked() {
    QTemporaryDir dir;
    TWatchedWindow window(dir);
    const QString t25 = QStringLiteral("T25");
    // Two refreshes make the three cases: 甲 is on the first page only and so counts as gone from
    // the second refresh on, 乙 is on both, and 丙 is new on the second.
    record(window.Store, t25,
           {listing(QStringLiteral("甲"), t25, QStringLiteral("05-03"), "http://s/1"),
            listing(QStringLiteral("乙"), t25, QStringLiteral("05-04"), "http://s/2")},
           at(1, 8));
    record(window.Store, t25,
           {listing(QStringLiteral("乙"), t25, QStringLiteral("05-04"), "http://s/2"),
            listing(QStringLiteral("丙"), t25, QStringLiteral("05-05"), "http://s/3")},
           at(2, 9));
    // Another watch's offers are not this one's history.
    record(window.Store, QStringLiteral("K51"),
           {listing(QStringLiteral("丁"), QStringLiteral("K51"), QStringLiteral("05-06"),
                    "http://s/4")},
           at(2, 9));
    window.Form.Remember(window.Settings, &window.Store);
    QCOMPARE(window.Form.Store(), &window.Store);
    window.Form.ShowSearch(window.Form.AddWatch(t25));
    QVERIFY(window.Form.Action_History->isEnabled());

    THistoryDialog* dialog = openHistory(window.Form);
    QVERIFY(dialog);
    QTreeWidget* tree = dialog->Tree_History;
    QCOMPARE(tree->topLevelItemCount(), 3);
    // Keyed by title because the order of the rows is not part of what is checked here.
    QMap<QString, QStringList> rows;  // by title: every cell
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < tree->columnCount(); ++column)
            cells << tree->topLevelItem(i)->text(column);
        rows.insert(cells.front(), cells);
    }
    const QString day1 = QStringLiteral("2024-05-01 08:00:00"),
                  day2 = QStringLiteral("2024-05-02 09:00:00");
    QCOMPARE(
        rows.value(QStringLiteral("甲")),
        (QStringList{QStringLiteral("甲"), t25, QStringLiteral("硬卧"), QStringLiteral("05-03"),
                     QStringLiteral("05-01 08:00"), day1, day1, QStringLiteral("已下架 ") + day2}));
    // Skips the five cells of the listing itself, which leaves first seen, last seen and gone
    // since. 乙 gives day 1, day 2 and an empty cell, as it is still listed.
    QCOMPARE(rows.value(QStringLiteral("乙")).mid(5), (QStringList{day1, day2, QString()}));
    QCOMPARE(rows.value(QStringLiteral("丙")).mid(5), (QStringList{day2, day2, QString()}));
    // The gone one is said to screen readers too; the listed ones are not marked.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        QCOMPARE(item->data(0, Qt::AccessibleDescriptionRole).toString(),
                 item->text(0) == QStringLiteral("甲") ? QStringLiteral("已下架") : QString());
    }
    QVERIFY(dialog->Btn_Export->isEnabled());
    // Every control is named and described for screen readers.
    for (QWidget* control :
         {static_cast<QWidget*>(dialog), static_cast<QWidget*>(dialog->Label_Status),
          static_cast<QWidget*>(tree), static_cast<QWidget*>(dialog->Btn_Export),
          static_cast<QWidget*>(dialog->Buttons->button(QDialogButtonBox::Close))}) {
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(control->objectName()));
    }
}

void TestHistoryExport::historyIsOnlyForAWatchWithAStore() {
    QTemporaryDir dir;
    {
        // Without a store, a watch has no history.
        TForm_Tickets form;
        form.ShowSearch(form.AddWatch(QStringLiteral("T25")));
        QCOMPARE(form.Store(), nullptr);
        QVERIFY(!form.Action_History->isEnabled());
    }
    TWatchedWindow window(dir);
    window.Form.Remember(window.Settings, &window.Store);
    // The search by hand has none either, until it is watched, and again once it is not.
    QCOMPARE(window.Form.ShownSearch(), window.Form.HandSearch());
    QVERIFY(!window.Form.Action_History->isEnabled());
    window.Form.Edit_Cc->setText(QStringLiteral("T25"));
    window.Form.Chk_AutoRefresh->click();
    QVERIFY(window.Form.Action_History->isEnabled());
    window.Form.Chk_AutoRefresh->click();
    QVERIFY(!window.Form.Action_History->isEnabled());
    // A watch nothing was recorded for yet says so.
    window.Form.Chk_AutoRefresh->click();
    window.Form.Action_History->trigger();
    auto* dialog = window.Form.findChild<THistoryDialog*>();
    QVERIFY(dialog);
    // The text is polled because the store may answer after the dialog opens. Only once it is
    // there do zero rows mean an empty history rather than one still loading.
    QVERIFY(QTest::qWaitFor(
        [&] { return dialog->Label_Status->text() == QStringLiteral("还没有保存这个查询的车票"); },
        30000));
    QCOMPARE(dialog->Tree_History->topLevelItemCount(), 0);
    QVERIFY(!dialog->Btn_Export->isEnabled());
}

namespace {

// A watch of T25 that saw 早 at its first refresh, five days ago at 06:00;
// then each offer of Came came at its time and went 20 minutes later.
void recordComings(TOfferStore& store, const QList<QTime>& Came) {
    // Dates count back from today, unlike the fixed ones of at(), because the pattern speaks of
    // the last days.
    const QDate first = QDate::currentDate().addDays(-5);
    const QString t25 = QStringLiteral("T25");
    // This offer is on every page recorded below, so it never goes. Nor does it count as new,
    // since it was there at the first refresh: twelve comings give a sentence of 12 offers, not
    // 13.
    const TTicketListing there = listing(QStringLiteral("早"), t25, QStringLiteral("12-30"), "u/0");
    record(store, t25, {there}, QDateTime(first, QTime(6, 0)));
    for (int i = 0; i < Came.size(); ++i) {
        // Offers with an even index come one day after the first refresh, those with an odd index
        // two days after. Pages are thus not recorded in order of time: offer 1 is on the later
        // day and offer 2 goes back to the earlier one.
        const QDateTime came(first.addDays(1 + i % 2), Came[i]);
        // Numbered from 1, as u/0 belongs to 早. The string is a named variable so that the pointer
        // from c_str() stays valid during the call.
        const std::string url = "u/" + std::to_string(i + 1);
        record(store, t25,
               {there,
                listing(QStringLiteral("新%1").arg(i), t25, QStringLiteral("12-30"), url.c_str())},
               came);
        // A page without the new offer is what marks it as gone, so each stays 20 minutes, such as
        // from 08:05 to 08:25.
        record(store, t25, {there}, came.addSecs(20 * 60));
    }
}

TWatchStatsView* openPattern(TForm_Tickets& form) {
    THistoryDialog* dialog = openHistory(form);
    if (dialog == nullptr) return nullptr;
    // The spy is set up before the tab changes, since the charts may be shown during that very
    // call. The count covers this case, and the wait covers charts that come later.
    QSignalSpy shown(dialog, &THistoryDialog::StatsShown);
    dialog->Tabs_History->setCurrentWidget(dialog->View_Stats);
    return shown.count() > 0 || shown.wait(30000) ? dialog->View_Stats : nullptr;
}

// Whether a library whose file name holds Name is mapped into this process.
bool libraryLoaded(const char* Name) {
    // Linux lists the files mapped into a process here. Where the list can't be opened the answer
    // is false, so the test fails at its last check instead of passing unnoticed.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(Name);
}

}  // namespace

// Runs before any other test of this process shows pictures.
void TestHistoryExport::chartLibraryLoadedWithTheFirstPictures() {
    QTemporaryDir dir;
    TWatchedWindow window(dir);
    QList<QTime> came;
    // Twelve comings from 08:00 to 08:55 are enough for charts to be drawn;
    // patternTabWaitsForEnoughOffers shows that three are not.
    for (int i = 0; i < 12; ++i) came << QTime(8, 5 * i);
    recordComings(window.Store, came);
    window.Form.Remember(window.Settings, &window.Store);
    window.Form.ShowSearch(window.Form.AddWatch(QStringLiteral("T25")));
    window.Form.show();
    // The window, its list and its history's rows need no charts.
    QVERIFY(openHistory(window.Form));
    // Has to be checked after the history is open and before the pattern tab is, as that tab is
    // what brings the library in.
    QVERIFY(!libraryLoaded("libQt6Charts"));
    TWatchStatsView* view = openPattern(window.Form);
    QVERIFY(view);
    QVERIFY(view->Chart_ByHour);
    QVERIFY(libraryLoaded("libQt6Charts"));
}

void TestHistoryExport::patternTabDrawsWhenOffersComeAndHowLongTheyStay() {
    QTemporaryDir dir;
    TWatchedWindow window(dir);
    QList<QTime> came;
    // Eight offers from 08:00 to 08:35 and four from 19:00 to 19:30 give the two busy hours that
    // the sentence names.
    for (int i = 0; i < 8; ++i) came << QTime(8, 5 * i);
    for (int i = 0; i < 4; ++i) came << QTime(19, 10 * i);
    recordComings(window.Store, came);
    window.Form.Remember(window.Settings, &window.Store);
    // A refresh sees an offer come or go only when it runs, so the interval is also the error the
    // sentence states: 7 minutes here.
    window.Form.Service()->SetIntervalMinutes(7);
    window.Form.ShowSearch(window.Form.AddWatch(QStringLiteral("T25")));
    const QString path = dir.filePath(QStringLiteral("pattern.png"));
    QString suggested;
    answerSaveWith(window.Form, path, suggested);

    TWatchStatsView* view = openPattern(window.Form);
    QVERIFY(view);
    const QString sentence = view->Label_Sentence->text();
    // Five days ago up to today, both counted, makes 6 days. All twelve offers stayed 20 minutes,
    // so half of them were gone within 20.
    QCOMPARE(sentence, QStringLiteral("近6天新增12条, 多在8–9点和19–20点出现, 一半在20分钟内下架。"
                                      "以刷新间隔7分钟计, 误差约±7分钟。"));
    // Each bar reads its value; the sentence describes every chart.
    const auto bars = [](TStatsChart* chart) {
        QStringList said;
        // A chart without an accessible interface gives an empty list, which the comparisons below
        // then report.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chart);
        for (int i = 0; face && i < face->childCount(); ++i)
            said << face->child(i)->text(QAccessible::Name);
        return said;
    };
    const QStringList byHour = bars(view->Chart_ByHour);
    // Hours without offers have a bar too, so the index is the hour. The size is checked first
    // because reading past the end of the list would stop the program.
    QCOMPARE(byHour.size(), 24);
    QCOMPARE(byHour[8], QStringLiteral("8点: 8条"));
    QCOMPARE(byHour[19], QStringLiteral("19点: 4条"));
    QCOMPARE(byHour[7], QStringLiteral("7点: 0条"));
    const QStringList weekdays{QStringLiteral("周一"), QStringLiteral("周二"),
                               QStringLiteral("周三"), QStringLiteral("周四"),
                               QStringLiteral("周五"), QStringLiteral("周六"),
                               QStringLiteral("周日")};
    // The earlier day of recordComings is four days ago. Qt numbers Monday to Sunday 1 to 7, hence
    // the minus one for the index. Offers 0, 2, 4, 6, 8 and 10 fall on that day, which makes 6.
    const int weekday = QDate::currentDate().addDays(-4).dayOfWeek() - 1;
    QCOMPARE(bars(view->Chart_ByWeekday)[weekday], weekdays[weekday] + QStringLiteral(": 6条"));
    // A stay of 20 minutes falls between 15 and 30. 早 is still listed and appears in no bar, so
    // the total stays at 12.
    QCOMPARE(bars(view->Chart_Listed),
             (QStringList{QStringLiteral("15分钟内: 0条"), QStringLiteral("15到30分钟: 12条"),
                          QStringLiteral("30到60分钟: 0条"), QStringLiteral("1到2小时: 0条"),
                          QStringLiteral("2到6小时: 0条"), QStringLiteral("6到24小时: 0条"),
                          QStringLiteral("1天以上: 0条")}));
    for (TStatsChart* chart : {view->Chart_ByHour, view->Chart_ByWeekday, view->Chart_Listed}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chart);
        QCOMPARE(face->role(), QAccessible::Chart);
        QCOMPARE(face->text(QAccessible::Description), sentence);
        QVERIFY(!chart->accessibleName().isEmpty());
    }

    QVERIFY(view->Btn_SavePicture->isEnabled());
    view->Btn_SavePicture->click();
    QCOMPARE(suggested, QStringLiteral("规律-T25.png"));
    // Reading the file back shows that it is a real picture: QImage is null when the file is
    // missing or can't be decoded.
    const QImage picture(path);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() > 100 && picture.height() > 100);
    QVERIFY(view->Label_Saved->text().contains(QStringLiteral("图片已存到")));
}

void TestHistoryExport::patternTabWaitsForEnoughOffers() {
    QTemporaryDir dir;
    TWatchedWindow window(dir);
    recordComings(window.Store, {QTime(8, 0), QTime(9, 0), QTime(10, 0)});
    window.Form.Remember(window.Settings, &window.Store);
    window.Form.ShowSearch(window.Form.AddWatch(QStringLiteral("T25")));

    TWatchStatsView* view = openPattern(window.Form);
    QVERIFY(view);
    QVERIFY2(view->Label_Sentence->text().contains(QStringLiteral("还太少")),
             qPrintable(view->Label_Sentence->text()));
    // With too few offers no chart is even created, and so there is no picture to save either.
    QCOMPARE(view->Chart_ByHour, nullptr);
    QVERIFY(!view->Btn_SavePicture->isEnabled());
}

void TestHistoryExport::longHistoryIsListedWhole() {
    // Listed a few hundred rows at a time, so the window keeps answering.
    QTemporaryDir dir;
    TWatchedWindow window(dir);
    const QString t25 = QStringLiteral("T25");
    std::vector<TTicketListing> page;
    std::vector<std::string> urls;
    // All the strings are made before the first c_str() is taken, because a growing vector moves
    // its strings and would leave earlier pointers dangling.
    for (int i = 0; i < 1234; ++i) urls.push_back("http://s/" + std::to_string(i));
    for (int i = 0; i < 1234; ++i)
        page.push_back(listing(QStringLiteral("票%1").arg(i), t25, QStringLiteral("05-03"),
                               urls[size_t(i)].c_str()));
    record(window.Store, t25, page, at(1, 8));
    window.Form.Remember(window.Settings, &window.Store);
    window.Form.ShowSearch(window.Form.AddWatch(t25));

    THistoryDialog* dialog = openHistory(window.Form);
    QVERIFY(dialog);
    // 1234 is no multiple of a hundred, so batches of any round hundred end with a partial one,
    // which has to be listed too.
    QCOMPARE(dialog->Tree_History->topLevelItemCount(), 1234);
    QCOMPARE(dialog->Label_Status->text(), QStringLiteral("共 1234 条，其中已下架 0 条"));
}

void TestHistoryExport::historyExportsAsCsv() {
    QTemporaryDir dir;
    TWatchedWindow window(dir);
    const QString t25 = QStringLiteral("T25");
    record(window.Store, t25,
           {listing(QStringLiteral("甲, 靠窗"), t25, QStringLiteral("05-03"), "http://s/1")},
           at(1, 8));
    // The second page leaves out the first offer, so the export holds one gone offer and one still
    // listed.
    record(window.Store, t25,
           {listing(QStringLiteral("=乙+1"), t25, QStringLiteral("05-04"), "http://s/2")},
           at(2, 9));
    window.Form.Remember(window.Settings, &window.Store);
    window.Form.ShowSearch(window.Form.AddWatch(t25));
    const QString path = dir.filePath(QStringLiteral("history.csv"));
    QString suggested;
    answerSaveWith(window.Form, path, suggested);
    THistoryDialog* dialog = openHistory(window.Form);
    QVERIFY(dialog);
    dialog->Btn_Export->click();

    QCOMPARE(suggested, QStringLiteral("历史记录-T25.csv"));
    // The file is read straight after the click, so this relies on the export being finished when
    // click() returns.
    const QByteArray csv = readAll(path);
    QVERIFY(csv.startsWith(kBom));
    QStringList lines = QString::fromUtf8(csv.mid(kBom.size())).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeFirst(),
             QStringLiteral(
                 "title,train,carriage,departure,updated,url,first seen,last seen,gone since"));
    QCOMPARE(lines.takeLast(), QString());  // the last record ends its line too
    lines.sort();                           // the store's order is its own
    // Both records begin with a quotation mark, and the apostrophe sorts before 甲, so the offer
    // recorded second comes first. Its line ends in a comma because its last field, gone since, is
    // empty.
    QCOMPARE(
        lines,
        (QStringList{
            // A title a spreadsheet would run as a formula shows as text.
            QStringLiteral("\"'=乙+1\",T25,硬卧,05-04,05-01 08:00,http://s/2,2024-05-02 09:00:00,"
                           "2024-05-02 09:00:00,"),
            QStringLiteral("\"甲, 靠窗\",T25,硬卧,05-03,05-01 08:00,http://s/1,2024-05-01 08:00:00,"
                           "2024-05-01 08:00:00,2024-05-02 09:00:00")}));
    QVERIFY(dialog->Label_Status->text().contains(QStringLiteral("已导出 2 条")));
}

void TestHistoryExport::exportWritesTheRowsShownInTheirOrderAndFilter() {
    QTemporaryDir dir;
    TForm_Tickets form;
    // The titles hold what CSV has to escape, quotation marks and a line break. Two of the four
    // contain 的 and pass the filter. No store is needed, as these rows come from the list itself.
    form.TicketRows()->AppendRows({listing(QStringLiteral("说\"好\"的"), QStringLiteral("T25"),
                                           QStringLiteral("05-03"), "http://s/1"),
                                   listing(QStringLiteral("两行\n的"), QStringLiteral("K51"),
                                           QStringLiteral("05-01"), "http://s/2"),
                                   listing(QStringLiteral("不要"), QStringLiteral("Z9"),
                                           QStringLiteral("05-02"), "http://s/3"),
                                   listing(QStringLiteral("普通"), QStringLiteral("D7"),
                                           QStringLiteral("05-02"), "http://s/4")});
    // Sorted by departure, and the rows without 的 filtered out.
    form.ListView1->header()->setSortIndicatorShown(true);
    // Column 3 is the departure, counting from 0 after title, train and carriage.
    form.ListView1->header()->setSortIndicator(3, Qt::AscendingOrder);
    form.Panel_Filter->Edit_Filter->setText(QStringLiteral("的"));
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    form.AskSaveFileName = [&](QWidget*, const QString&) { return path; };
    form.Action_ExportCsv->trigger();

    // K51 was added second but leaves on 05-01, so it comes before T25 on 05-03. Quotation marks
    // inside a field are doubled, and the line break in the title stays a bare \n while records
    // end in \r\n.
    QCOMPARE(readAll(path),
             kBom + QStringLiteral("title,train,carriage,departure,updated,url\r\n"
                                   "\"两行\n的\",K51,硬卧,05-01,05-01 08:00,http://s/2\r\n"
                                   "\"说\"\"好\"\"的\",T25,硬卧,05-03,05-01 08:00,http://s/1\r\n")
                        .toUtf8());
    // Counts records, not lines of text: one title spans two lines, yet the number is 2.
    QVERIFY(form.StatusText(0).contains(QStringLiteral("已导出 2 条")));
}

void TestHistoryExport::cancelledOrFailedExportLeavesNoFile() {
    QTemporaryDir dir;
    TForm_Tickets form;
    form.TicketRows()->AppendRows({listing(QStringLiteral("甲"), QStringLiteral("T25"),
                                           QStringLiteral("05-03"), "http://s/1")});
    // Kept to show that cancelling changes nothing the user sees, not even the status text.
    const QString before = form.StatusText(0);
    // An empty name stands for a cancelled dialog.
    form.AskSaveFileName = [](QWidget*, const QString&) { return QString(); };  // cancelled
    form.Action_ExportCsv->trigger();
    QCOMPARE(form.StatusText(0), before);
    // The folder does not exist, so the file can't be created there whatever rights the test runs
    // with.
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/rows.csv"));
    form.AskSaveFileName = [&](QWidget*, const QString&) { return unwritable; };
    form.Action_ExportCsv->trigger();
    QVERIFY(!QFile::exists(unwritable));
    QVERIFY2(form.StatusText(0).startsWith(QStringLiteral("导出失败")),
             qPrintable(form.StatusText(0)));
}

// Provides the application object that the widgets need. The .moc is included below because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestHistoryExport)
#include "tst_history_export.moc"
