#include "PelmoMain.h"

#include "Cp936.h"
#include "OpenInBrowser.h"
#include "SearchChannel.h"
#include "SearchRequest.h"
#include "SearchThread.h"
#include "SearchWorkers.h"
#include "TicketFilterBar.h"
#include "TicketListModel.h"
#include "TicketSortModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr int kStatusPanel0Width = 300;
}  // namespace

TForm_Tickets::TForm_Tickets(QWidget* parent, std::string siteRoot, std::string adListUrl)
    : TZarnForm(parent), FSiteRoot(std::move(siteRoot)), FAdListUrl(std::move(adListUrl)) {
    setupUi(this);
    SetUpList();
    SetUpStatusBar();
    SetUpFilter();
    Edit_Cc->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);
    Edit_Cc->setFocus();  // first in tab order: typing can start at once
    connect(Btn_Refresh, &QPushButton::clicked, this, &TForm_Tickets::Btn_RefreshClick);
    ApplySystemMenuFont();
    FormCreate();
}

TForm_Tickets::~TForm_Tickets() { FormDestroy(); }

void TForm_Tickets::SetUpAdStrip() {
    // The ad label moves into the status bar (StatusBarResize places it), and
    // its manager, a component without a widget and so without a place in
    // the stored design, is made here and asked for the ad list.
    LinkLabel_TextAd->setParent(StatusBar);
    LinkLabel_TextAd->show();
    StatusBar->installEventFilter(this);
    FStatusPanels[1]->installEventFilter(this);
    AdMgr_TextAd = new TZarnAdMgr(this);
    AdMgr_TextAd->setObjectName(QStringLiteral("AdMgr_TextAd"));
    AdMgr_TextAd->SetShowMode(TZarnAdMgr::asmRandom);
    AdMgr_TextAd->SetEnabled(true);
    AdMgr_TextAd->SetAdLabel(LinkLabel_TextAd);
    AdMgr_TextAd->SetXmlPath("adinfo");
    try {
        AdMgr_TextAd->LoadFromUrl(FAdListUrl, "get");
    } catch (const std::exception&) {
        // No ads then; the window itself does not depend on them.
    }
}

void TForm_Tickets::SetUpLinks() {
    // The parts of the links' design that name the compiled-in addresses.
    const QString home = QString::fromUtf8(HomePageUrl);
    Link_HomePage->setLinkUrl(std::string(HomePageUrl));
    Link_HomePage->setToolTip(QStringLiteral("官方网站地址: ") + home);
    Link_Dunix->setLinkUrl(std::string(NewsSiteUrl));
    // The three labels show in the form's face, each in its own size and style.
    for (TZarnLinkLabel* link : {LinkLabel_TextAd, Link_HomePage, Link_Dunix}) {
        QFont face = link->font();
        face.setFamily(font().family());
        // The ad's design height is 13 pixels, between the whole points a .ui font holds.
        if (link == LinkLabel_TextAd) face.setPixelSize(13);
        link->setFont(face);
    }
}

void TForm_Tickets::SetUpList() {
    // The rows in the site's order, shown through the user's sort.
    FRows = new TTicketListModel(this);
    FSortedRows = new TTicketSortModel(FRows, this);
    ListView1->setModel(FSortedRows);
    const int widths[] = {270, 80, 70, 108, 108};
    for (int column = 0; column < 5; ++column) ListView1->setColumnWidth(column, widths[column]);
    // The selected row stays highlighted when the list loses the focus.
    QPalette palette = ListView1->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView1->setPalette(palette);

    // A click on a column header sorts by that column; the header itself turns
    // the order round on a second click once its indicator shows.
    QHeaderView* header = ListView1->header();
    header->setSectionsClickable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);  // so the first click always sorts
    connect(header, &QHeaderView::sectionClicked, this, [header](int column) {
        if (header->isSortIndicatorShown()) return;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, Qt::AscendingOrder);
    });
    connect(header, &QHeaderView::sortIndicatorChanged, FSortedRows,
            [this](int column, Qt::SortOrder order) { FSortedRows->sort(column, order); });
}

void TForm_Tickets::SetUpStatusBar() {
    for (int panel = 0; panel < 2; ++panel) {
        auto* label = new QLabel(StatusBar);
        label->setObjectName(QStringLiteral("StatusBar_Panel%1").arg(panel));
        label->setTextFormat(Qt::PlainText);
        FStatusPanels[panel] = label;
    }
    FStatusPanels[0]->setFixedWidth(kStatusPanel0Width);
    FStatusText0 = QStringLiteral("官方网站: ") + QString::fromUtf8(HomePageUrl);
    FStatusPanels[0]->setText(FStatusText0);
    StatusBar->addWidget(FStatusPanels[0]);
    StatusBar->addWidget(FStatusPanels[1], 1);

    // Screen readers: panel 0 is named by its text, the status of the search.
    FStatusPanels[0]->setAccessibleDescription(QStringLiteral("查询状态"));
    FStatusPanels[1]->setAccessibleName(QStringLiteral("广告位"));
    FStatusPanels[1]->setAccessibleDescription(QStringLiteral("文字广告显示在这里"));
    if (auto* grip = StatusBar->findChild<QSizeGrip*>()) {
        grip->setAccessibleName(QStringLiteral("调整窗口大小"));
        grip->setAccessibleDescription(QStringLiteral("拖动以改变窗口大小"));
    }
}

void TForm_Tickets::SetUpFilter() {
    // Under the list, above the status bar; hidden, it takes no room.
    Panel_Filter = new TTicketFilterBar(Panel_back);
    Panel_backLayout->addWidget(Panel_Filter);
    setTabOrder(ListView1, Panel_Filter->Edit_Filter);
    setTabOrder(Panel_Filter->Edit_Filter, Panel_Filter->Btn_FilterClose);

    Action_Filter = new QAction(QStringLiteral("筛选...(Ctrl+F)"), this);
    Action_Filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    Action_Filter->setShortcutVisibleInContextMenu(false);  // the item names it already
    ListView1->addAction(Action_Filter);
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(Action_Filter, &QAction::triggered, Panel_Filter, &TTicketFilterBar::Open);
    connect(Panel_Filter, &TTicketFilterBar::Closed, ListView1, [this] { ListView1->setFocus(); });

    connect(Panel_Filter->Edit_Filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        FSortedRows->SetFilterText(text);
        // The selected row, where it still shows, stays in sight.
        if (ListView1->currentIndex().isValid()) ListView1->scrollTo(ListView1->currentIndex());
        ShowStatusPanel0(false);
    });
    // The counts follow the rows as a search brings them.
    const auto showCounts = [this] { ShowStatusPanel0(false); };
    connect(FSortedRows, &QAbstractItemModel::rowsInserted, this, showCounts);
    connect(FSortedRows, &QAbstractItemModel::rowsRemoved, this, showCounts);
    connect(FSortedRows, &QAbstractItemModel::modelReset, this, showCounts);
}

void TForm_Tickets::FormCreate() {
    setWindowTitle(QStringLiteral("火车票转让信息查询 - ") + QString::fromUtf8(HomePageUrl));
    QApplication::setApplicationDisplayName(windowTitle());
    FSearch = std::make_shared<TSearchChannel>(static_cast<ISearchReport*>(this));
    PrepareSearches();

    // The promotion strip: the ad label and its ads, then the links' face.
    SetUpAdStrip();
    SetUpLinks();

    Btn_Refresh->resize(Btn_Refresh->width(), Edit_Cc->height());
    FitColumnsToFont();
}

void TForm_Tickets::FitColumnsToFont() {
    // The design's widths suit the font it names. With a wider desktop font
    // (or at another scale) a header with its sort arrow, or a date, would be
    // cut short; such a column takes what it needs and the title column, whose
    // texts are cut anyway, gives the pixels up, so the list keeps its width.
    QHeaderView* header = ListView1->header();
    const bool arrowShown = header->isSortIndicatorShown();
    header->setSortIndicatorShown(true);  // measure as after a click on the header
    const QFontMetrics metrics(ListView1->font());
    const int textMargin = ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView1) + 1;
    const char* const widestCell[] = {"", "", "", "0000-00-00", "0000-00-00 00:00"};
    int taken = 0;
    for (int column = 1; column < TTicketListing::ColumnCount; ++column) {
        const int needed = std::max(header->sectionSizeHint(column),
                                    metrics.horizontalAdvance(QLatin1String(widestCell[column])) + 2 * textMargin + 2);
        if (needed > ListView1->columnWidth(column)) {
            taken += needed - ListView1->columnWidth(column);
            ListView1->setColumnWidth(column, needed);
        }
    }
    header->setSortIndicatorShown(arrowShown);
    // The title column also leaves room for the vertical scroll bar, so a
    // long list needs no horizontal one.
    taken += ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1->verticalScrollBar());
    const int title = ListView1->columnWidth(0);
    ListView1->setColumnWidth(0, std::max(title - taken, title / 2));
}

void TForm_Tickets::FormDestroy() {
    // Workers still running find the channel closed: their fetch is aborted
    // and none of their effects reaches this window again.
    FSearch->Close();
    // Nor does the emptying list report its counts to a window going away.
    disconnect(FSortedRows, nullptr, this, nullptr);
    ClearTicketList();
    FSearch.reset();
}

void TForm_Tickets::showEvent(QShowEvent* event) {
    TZarnForm::showEvent(event);
    FormShow();
}

void TForm_Tickets::FormShow() {
    if (StatusBar) StatusBarResize(StatusBar);
}

void TForm_Tickets::StatusBarResize(QObject*) {
    if (!isVisible()) return;  // the first show places the label
    const QRect panel = FStatusPanels[1]->geometry();
    const int width = panel.width();
    LinkLabel_TextAd->setMaximumWidth(std::max(width, 0));
    // The label's own sizing then fits it to its text, never wider than the panel.
    LinkLabel_TextAd->move(panel.left() + 2, (StatusBar->height() - LinkLabel_TextAd->height()) / 2 + 1);
    LinkLabel_TextAd->resize(std::max(width - 10, 0), LinkLabel_TextAd->height());
}

bool TForm_Tickets::eventFilter(QObject* watched, QEvent* event) {
    // The status bar lays its panels out after it has been resized, so the
    // panel's own moves and resizes re-place the ad label as well.
    if ((watched == StatusBar && event->type() == QEvent::Resize) ||
        (watched == FStatusPanels[1] && (event->type() == QEvent::Resize || event->type() == QEvent::Move)))
        StatusBarResize(StatusBar);
    if (watched == Edit_Cc && event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        QChar key;
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter)
            key = QChar(13);
        else if (!keyEvent->text().isEmpty())
            key = keyEvent->text().front();
        if (!key.isNull()) Edit_CcKeyPress(Edit_Cc, key);
    }
    // On the list: Enter opens the selected row like a double-click, Ctrl+C
    // copies its listing's address.
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            ListView1DblClick();
            return true;
        }
        if (keyEvent->matches(QKeySequence::Copy)) {
            if (const TTickData* data = SelectedTickData())
                QGuiApplication::clipboard()->setText(Cp936::ToUnicode(data->Url));
            return true;
        }
    }
    // A double-click anywhere in the list, blank space below the rows included.
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick)
        ListView1DblClick();
    return TZarnForm::eventFilter(watched, event);  // the event goes on as usual
}

void TForm_Tickets::Edit_CcKeyPress(QObject*, QChar& Key) {
    // Enter searches whether or not the button is enabled.
    if (Key == QChar(13)) Btn_RefreshClick();
}

void TForm_Tickets::Btn_RefreshClick() {
    const QString text = Edit_Cc->text();
    if (text.isEmpty()) return;
    ClearTicketList();
    // Let the emptied list repaint before the request goes out. Rows an
    // older search had already sent are turned away: the list now belongs
    // to this search.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    StartSearchThread(SearchAddress(FSiteRoot, Cp936::FromUnicode(text)));
}

void TForm_Tickets::ListView1DblClick() {
    // The selected row, not the one under the pointer.
    if (const TTickData* data = SelectedTickData()) OpenInBrowser(data->Url);
}

const TTickData* TForm_Tickets::TickDataAt(const QModelIndex& shownRow) const {
    const QModelIndex row = FSortedRows->mapToSource(shownRow);
    return row.isValid() ? &FRows->Listing(row.row()).Data : nullptr;
}

const TTickData* TForm_Tickets::SelectedTickData() const {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : TickDataAt(selected.front());
}

void TForm_Tickets::StartSearchThread(const std::string& Address) {
    FSearchUrl = Address;
    SearchWorkers::Start([channel = FSearch, search = FLatestSearch] { SearchThreadProc(channel, search); });
}

void TForm_Tickets::ClearTicketList() {
    // The list is emptied and handed to a new search in one step, before any
    // waiting event runs, so rows an older search sent never land in it.
    ++FLatestSearch;
    FRows->Clear();
    // The next rows come in the page's order, so a sort chosen for the old
    // ones is let go.
    ListView1->header()->setSortIndicatorShown(false);
    ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);
}

std::string TForm_Tickets::SearchUrl() { return FSearchUrl; }

void TForm_Tickets::SetSearchEnabled(bool Enabled) { Btn_Refresh->setEnabled(Enabled); }

void TForm_Tickets::SetSearchStatus(const QString& Text) { SetStatusText(0, Text); }

bool TForm_Tickets::AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) {
    if (Search != FLatestSearch) return false;
    FRows->AppendRows(std::move(Rows));
    return true;
}

void TForm_Tickets::SearchEnded(std::uint64_t, const THttpGetResult&) {}

void TForm_Tickets::SetStatusText(int panel, const QString& text) {
    if (panel == 0) {
        FStatusText0 = text;
        ShowStatusPanel0(true);
        return;
    }
    FStatusPanels[panel]->setText(text);
    emit StatusTextChanged(panel, text);
}

void TForm_Tickets::ShowStatusPanel0(bool evenIfUnchanged) {
    // While a filter is on, the text ends with how many rows show of how many.
    QLabel* panel = FStatusPanels[0];
    QString shown = FStatusText0;
    if (FSortedRows->IsFiltering())
        shown += QStringLiteral(" 显示 %1/%2 条").arg(FSortedRows->rowCount()).arg(FRows->rowCount());
    if (!evenIfUnchanged && shown == panel->text()) return;
    // The counts widen the panel where the text would not fit in it; without
    // them it has its designed width.
    const QMargins margins = panel->contentsMargins();
    const int needed = panel->fontMetrics().horizontalAdvance(shown) + margins.left() + margins.right();
    panel->setFixedWidth(FSortedRows->IsFiltering() ? std::max(kStatusPanel0Width, needed) : kStatusPanel0Width);
    panel->setText(shown);
    emit StatusTextChanged(0, shown);
}

QString TForm_Tickets::StatusText(int panel) const { return FStatusPanels[panel]->text(); }
