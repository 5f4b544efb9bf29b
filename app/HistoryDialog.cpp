/*
 * Lists the stored offers of one watch and shows its figures on a second tab. The constructor
 * builds the widgets, then asks the store for the figures and the history, whose answers arrive
 * through callbacks. ShowHistory() starts filling the list and FillSome() goes on with it turn by
 * turn; after the last row the export is enabled and HistoryLoaded is emitted. The figures wait in
 * FStats until their tab is picked.
 */
#include "app/HistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/WatchStatsView.h"
#include "watch/ListingFormats.h"
#include "watch/OfferStore.h"
#include "watch/TicketListModel.h"

namespace {

// The listing's own columns keep their numbers from 0 and the three times follow. The headers in
// the constructor and the cells in FillSome() are appended in this same order, so a new column has
// to be added in all three places.
enum TColumn { kFirstSeen = TTicketListing::ColumnCount, kLastSeen, kGone, kColumnCount };

// An invalid time gives an empty text.
QString shownTime(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

THistoryDialog::THistoryDialog(TOfferStore* Store, const QString& Text, int IntervalMinutes,
                               TAskSaveFileName AskSaveFileName, QWidget* Parent)
    : QDialog(Parent), FAskSaveFileName(std::move(AskSaveFileName)) {
    setObjectName(QStringLiteral("Dialog_History"));
    setWindowTitle(Text.isEmpty() ? QStringLiteral("历史记录")
                                  : QStringLiteral("历史记录 - %1").arg(Text));
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral("关注的查询在本机保存的全部车票信息"));
    resize(860, 420);

    Label_Status = new QLabel(this);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    // The label also shows file paths and error texts after an export, which must not be read as
    // markup.
    Label_Status->setTextFormat(Qt::PlainText);
    Label_Status->setAccessibleName(QStringLiteral("历史记录状态"));
    Label_Status->setAccessibleDescription(QStringLiteral("说明历史记录是否已读出及其条数"));

    Tree_History = new QTreeWidget(this);
    Tree_History->setObjectName(QStringLiteral("Tree_History"));
    Tree_History->setRootIsDecorated(false);
    Tree_History->setUniformRowHeights(true);
    Tree_History->setSortingEnabled(true);
    Tree_History->setAccessibleName(QStringLiteral("历史车票列表"));
    Tree_History->setAccessibleDescription(QStringLiteral(
        "每条车票的标题、车次、车厢类型、发车日期、更新时间、首次看到、最后看到和下架时间"));
    QStringList headers;
    // An empty model, made just to ask for its column titles, so that both lists name their
    // columns alike.
    const TTicketListModel names;
    for (int column = 0; column < TTicketListing::ColumnCount; ++column)
        headers << names.headerData(column, Qt::Horizontal).toString();
    headers << QStringLiteral("首次看到") << QStringLiteral("最后看到") << QStringLiteral("下架");
    Tree_History->setHeaderLabels(headers);
    Tree_History->header()->setSortIndicator(-1, Qt::AscendingOrder);  // the store's order first
    Tree_History->setColumnWidth(0, 240);

    Btn_Export = new QPushButton(QStringLiteral("导出CSV..."), this);
    Btn_Export->setObjectName(QStringLiteral("Btn_Export"));
    Btn_Export->setAccessibleName(QStringLiteral("导出CSV"));
    Btn_Export->setAccessibleDescription(QStringLiteral("把这些历史记录存为CSV文件"));
    Btn_Export->setEnabled(false);  // until there is something to export
    Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    Buttons->addButton(Btn_Export, QDialogButtonBox::ActionRole);
    QPushButton* close = Buttons->button(QDialogButtonBox::Close);
    close->setText(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setAccessibleDescription(QStringLiteral("关闭历史记录窗口"));
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Btn_Export, &QPushButton::clicked, this, &THistoryDialog::Btn_ExportClick);

    Tabs_History = new QTabWidget(this);
    Tabs_History->setObjectName(QStringLiteral("Tabs_History"));
    Tabs_History->setAccessibleName(QStringLiteral("历史记录的两种看法"));
    auto* records = new QWidget(Tabs_History);
    auto* recordsLayout = new QVBoxLayout(records);
    recordsLayout->addWidget(Label_Status);
    recordsLayout->addWidget(Tree_History, 1);
    Tabs_History->addTab(records, QStringLiteral("全部记录"));
    View_Stats = new TWatchStatsView(Text, FAskSaveFileName, Tabs_History);
    Tabs_History->addTab(View_Stats, QStringLiteral("规律"));
    connect(View_Stats, &TWatchStatsView::Shown, this, &THistoryDialog::StatsShown);
    connect(Tabs_History, &QTabWidget::currentChanged, this, &THistoryDialog::ShowStatsWhenPicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs_History, 1);
    layout->addWidget(Buttons);

    // Set before the early return, so that History() names the watch even when nothing is loaded.
    FHistory.Text = Text;
    const QString none = Store == nullptr ? QStringLiteral("没有保存记录的地方，没有历史记录")
                         : Text.isEmpty() ? QStringLiteral("列表显示的不是关注的查询，没有历史记录")
                                          : QString();
    // The reason goes on both tabs, and the store, which may be null here, is not asked. The
    // export button stays disabled.
    if (!none.isEmpty()) {
        Label_Status->setText(none);
        View_Stats->ShowNothing(none);
        return;
    }
    Label_Status->setText(QStringLiteral("正在读取历史记录..."));
    // Worked out on the store's thread; asked first, as the list takes the
    // UI thread longer to fill than the charts to draw.
    Store->LoadStats(Text, QDateTime::currentDateTime(), IntervalMinutes, this,
                     [this](const TWatchStats& Stats) {
                         FStats = Stats;
                         ShowStatsWhenPicked();
                     });
    Store->LoadHistory(Text, this, [this](const TStoredWatch& History) { ShowHistory(History); });
}

// Called both when the figures arrive and when the tab changes, as either can come first.
// Whichever call finds the figures in and the tab picked draws them; FStatsShown keeps later tab
// changes from drawing them again.
void THistoryDialog::ShowStatsWhenPicked() {
    if (FStatsShown || !FStats || Tabs_History->currentWidget() != View_Stats) return;
    FStatsShown = true;
    View_Stats->ShowStats(*FStats);
}

// Keeps a copy of the answer, since FillSome() reads it over several turns and the export needs it
// afterwards. The counters start again but rows are not removed, so the list is expected to be
// empty.
void THistoryDialog::ShowHistory(const TStoredWatch& History) {
    FHistory = History;
    FFilled = 0;
    FGone = 0;
    FillSome();
}

void THistoryDialog::FillSome() {
    // A few hundred rows a turn of the event loop: thousands at once would
    // hold up the window (and the charts being drawn) for a good part of a second.
    constexpr size_t kRowsPerTurn = 250;
    // FFilled carries the position from one turn to the next. With 600 offers the turns end at
    // 250, 500 and 600.
    const size_t end = std::min(FHistory.Offers.size(), FFilled + kRowsPerTurn);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(end - FFilled));
    for (; FFilled < end; ++FFilled) {
        const TStoredOffer& offer = FHistory.Offers[FFilled];
        QStringList cells(offer.Listing.Cells.begin(), offer.Listing.Cells.end());
        cells << shownTime(offer.FirstSeen) << shownTime(offer.LastSeen)
              << (offer.IsGone() ? QStringLiteral("已下架 ") + shownTime(offer.GoneSince)
                                 : QString());
        auto* item = new QTreeWidgetItem(cells);
        if (offer.IsGone()) {
            ++FGone;
            // Greyed for the eye, said for the ear.
            for (int column = 0; column < kColumnCount; ++column)
                item->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
            item->setData(0, Qt::AccessibleDescriptionRole, QStringLiteral("已下架"));
        }
        items.push_back(item);
    }
    // Added in one call, so the view is told of the new rows once a turn and not once a row. The
    // tree owns the items from here on.
    Tree_History->addTopLevelItems(items);
    if (FFilled < FHistory.Offers.size()) {
        // A zero timer lets waiting events such as paints and clicks run first. With this as its
        // receiver, the call is dropped if the dialog is destroyed in between.
        QTimer::singleShot(0, this, &THistoryDialog::FillSome);
        return;
    }
    // Reached once all offers are in the list, which for an empty history is the first turn. FGone
    // is complete only now, so the counts are not shown earlier.
    Label_Status->setText(
        FHistory.Offers.empty()
            ? QStringLiteral("还没有保存这个查询的车票")
            : QStringLiteral("共 %1 条，其中已下架 %2 条").arg(FHistory.Offers.size()).arg(FGone));
    Btn_Export->setEnabled(!FHistory.Offers.empty());
    emit HistoryLoaded();
}

// Exports FHistory and not the rows of the tree, so the file keeps the store's order however the
// user has sorted the list. The button is enabled after the last row, so the history is complete
// here.
void THistoryDialog::Btn_ExportClick() {
    const QString said =
        ExportCsv(this, FAskSaveFileName, QStringLiteral("历史记录-") + FHistory.Text,
                  FormatHistoryCsv(FHistory.Offers), int(FHistory.Offers.size()));
    // An empty answer means the user cancelled; the label then keeps its text.
    if (!said.isEmpty()) Label_Status->setText(said);
}
