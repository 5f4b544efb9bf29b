#include "app/PelmoMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QShortcut>
#include <QSizeGrip>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "alerts/AlertSettings.h"
#include "alerts/DesktopAlert.h"
#include "alerts/NewOffersNotice.h"
#include "alerts/NoticeTexts.h"
#include "alerts/PhonePush.h"
#include "alerts/PushAlert.h"
#include "alerts/PushTokenStore.h"
#include "alerts/QuietHours.h"
#include "app/HistoryDialog.h"
#include "app/ListCellDelegate.h"
#include "app/ListPaintWarmUp.h"
#include "app/OpenInBrowser.h"
#include "app/SettingsDialog.h"
#include "app/TicketFilterBar.h"
#include "app/WatchPanel.h"
#include "app/WatchTray.h"
#include "app/WindowMemory.h"
#include "platform/Cp936.h"
#include "platform/FreedMemory.h"
#include "search/SearchWarmUp.h"
#include "ui_PelmoMain.h"
#include "watch/ListingFormats.h"
#include "watch/PelmoConfig.h"
#include "watch/StatusTexts.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchList.h"
#include "watch/WatchService.h"

namespace {
constexpr int kStatusPanel0Width = 300;
}  // namespace

void TForm_Tickets::SetUpDesign() {
    FDesign = std::make_unique<Ui::TForm_Tickets>();
    FDesign->setupUi(this);
    Panel_back = FDesign->Panel_back;
    Panel_backLayout = FDesign->Panel_backLayout;
    Panel_Condition = FDesign->Panel_Condition;
    Panel_SearchRow = FDesign->Panel_SearchRow;
    Label1 = FDesign->Label1;
    Edit_Cc = FDesign->Edit_Cc;
    Btn_Refresh = FDesign->Btn_Refresh;
    Link_HomePage = FDesign->Link_HomePage;
    Link_Dunix = FDesign->Link_Dunix;
    Chk_AutoRefresh = FDesign->Chk_AutoRefresh;
    Cmb_RefreshInterval = FDesign->Cmb_RefreshInterval;
    ListView1 = FDesign->ListView1;
    LinkLabel_TextAd = FDesign->LinkLabel_TextAd;
    StatusBar = FDesign->StatusBar;
}

TForm_Tickets::TForm_Tickets(QWidget* parent, std::string siteRoot, std::string adListUrl)
    : TForm_Tickets(TSiteAddresses{std::move(siteRoot), std::move(adListUrl)}, parent) {}

TForm_Tickets::TForm_Tickets(const TSiteAddresses& site, QWidget* parent)
    : TZarnForm(parent), FSite(site) {
    SetUpDesign();
    FService = new TWatchService(FSite.TicketSiteRoot, FSearchLock, this);
    FService->SetSessionMaker([this] { return MakeSession(); });
    FHandSearch = NewSession();
    SetUpList();
    SetUpWatchPanel();
    SetUpStatusBar();
    SetUpFilter();
    SetUpListActions();
    Edit_Cc->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);
    Edit_Cc->setFocus();  // first in tab order: typing can start at once
    connect(Btn_Refresh, &QPushButton::clicked, this, &TForm_Tickets::Btn_RefreshClick);
    ApplySystemMenuFont();
    FormCreate();
}

TForm_Tickets::~TForm_Tickets() {
    FormDestroy();
}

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
    // The ad list is asked for once the window has been painted (FinishStart).
}

void TForm_Tickets::LoadAds() {
    try {
        AdMgr_TextAd->LoadFromUrl(FSite.AdListUrl, "get");
    } catch (const std::exception&) {
        // No ads then; the window itself does not depend on them.
    }
}

void TForm_Tickets::SetUpLinks() {
    // The parts of the links' design that name the addresses.
    const QString home = Cp936::ToUnicode(FSite.HomePageUrl);
    Link_HomePage->setLinkUrl(FSite.HomePageUrl);
    Link_HomePage->setToolTip(QStringLiteral("官方网站地址: ") + home);
    Link_Dunix->setLinkUrl(FSite.NewsSiteUrl);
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
    // The shown session's rows, through its sort and filter words.
    ShowSearch(FHandSearch);
    const int widths[] = {270, 80, 70, 108, 108};
    for (int column = 0; column < 5; ++column) ListView1->setColumnWidth(column, widths[column]);
    // The selected row stays highlighted when the list loses the focus.
    QPalette palette = ListView1->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView1->setPalette(palette);
    ListView1->setItemDelegate(new TListCellDelegate(ListView1));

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
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { SortedRows()->sort(column, order); });
}

void TForm_Tickets::SetUpWatchPanel() {
    // Left of the list, in a row of their own that holds nothing else while
    // no watch exists: the list then has the room it has always had.
    auto* listRow = new QWidget(Panel_back);
    listRow->setObjectName(QStringLiteral("Panel_ListRow"));
    auto* rowLayout = new QHBoxLayout(listRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    delete Panel_backLayout->replaceWidget(ListView1, listRow);
    Panel_Watches = new TWatchPanel(Watches(), listRow);
    rowLayout->addWidget(Panel_Watches);
    rowLayout->addWidget(ListView1);
    connect(Panel_Watches, &TWatchPanel::WatchChosen, this, &TForm_Tickets::ShowSearch);
    connect(Panel_Watches, &TWatchPanel::RemoveAsked, this, &TForm_Tickets::RemoveWatch);
    // Words changed in a watch's dialog show in the filter bar when it is shown.
    connect(Panel_Watches, &TWatchPanel::WatchEdited, this, [this](TTicketSearch* watch) {
        if (watch != FShown) return;
        if (Panel_Filter->Edit_Filter->text() != watch->FilterText()) {
            const QSignalBlocker quiet(Panel_Filter->Edit_Filter);
            Panel_Filter->Edit_Filter->setText(watch->FilterText());
            Panel_Filter->setVisible(!watch->FilterText().isEmpty());
        }
        ShowStatusPanel0(false);  // the rows the types and dates let through are counted
    });
    // The site's request to wait holds for every watch; the status bar says
    // till when, and then that it is over: the search by hand, when shown,
    // has no refresh of its own whose text would take its place.
    connect(Watches(), &TWatchList::SiteLimitChanged, this, [this, shown = QString()]() mutable {
        if (const QDateTime until = Watches()->SiteLimitedUntil(); until.isValid()) {
            shown = SiteLimitText(until.time());
            SetStatusText(0, shown);
        } else if (!shown.isEmpty() && FStatusText0 == shown) {  // no other text since
            SetStatusText(0, SiteLimitOverText(QTime::currentTime()));
        }
    });
    // Ctrl+1 ... Ctrl+9 show the first nine watches.
    for (int i = 0; i < 9; ++i) {
        auto* key =
            new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
        connect(key, &QShortcut::activated, this, [this, i] { ShowWatchAt(i); });
    }
}

void TForm_Tickets::SetUpStatusBar() {
    for (int panel = 0; panel < 2; ++panel) {
        auto* label = new QLabel(StatusBar);
        label->setObjectName(QStringLiteral("StatusBar_Panel%1").arg(panel));
        label->setTextFormat(Qt::PlainText);
        FStatusPanels[panel] = label;
    }
    FStatusPanels[0]->setFixedWidth(kStatusPanel0Width);
    FStatusText0 = QStringLiteral("官方网站: ") + Cp936::ToUnicode(FSite.HomePageUrl);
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

    setTabOrder(Panel_Filter->Btn_FilterClose, Panel_Watches->List_Watches);

    // The words belong to the session shown.
    connect(Panel_Filter->Edit_Filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        FShown->SetFilterText(text);
        // The selected row, where it still shows, stays in sight.
        if (ListView1->currentIndex().isValid()) ListView1->scrollTo(ListView1->currentIndex());
        ShowStatusPanel0(false);
    });
}

void TForm_Tickets::FormCreate() {
    setWindowTitle(QStringLiteral("火车票转让信息查询 - ") + Cp936::ToUnicode(FSite.HomePageUrl));
    QApplication::setApplicationDisplayName(windowTitle());
    // Before any thread of the window's starts; the searches' warm-up itself
    // waits for the first paint (FinishStart).
    PrepareMemoryReturn();

    // The promotion strip: the ad label and its ads, then the links' face.
    SetUpAdStrip();
    SetUpLinks();

    Btn_Refresh->resize(Btn_Refresh->width(), Edit_Cc->height());
    FitColumnsToFont();
    SetUpWatch();
    SetUpAwayAlerts();
    // A window that is not shown at the first turn of the event loop (started
    // in the tray, or never shown) has no first paint to wait for.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || isMinimized()) FinishStart();
    });
}

void TForm_Tickets::paintEvent(QPaintEvent* event) {
    TZarnForm::paintEvent(event);
    // Right after the first paint, at the next turn of the event loop.
    if (!FStartFinished) QTimer::singleShot(0, this, &TForm_Tickets::FinishStart);
}

void TForm_Tickets::FinishStart() {
    // What the first paint does not need comes after it.
    if (FStartFinished) return;
    FStartFinished = true;
    PrepareSearches();
    LoadAds();
    // Once the ads are asked for: a turn of the event loop of its own.
    QTimer::singleShot(0, this, [this] { WarmUpListPaint(*ListView1); });
}

void TForm_Tickets::SetUpWatch() {
    for (int minutes : {1, 2, 5, 10, 30}) {
        Cmb_RefreshInterval->addItem(QStringLiteral("%1分钟").arg(minutes), minutes);
        Cmb_RefreshInterval->setItemData(Cmb_RefreshInterval->count() - 1,
                                         QStringLiteral("每隔%1分钟自动刷新一次").arg(minutes),
                                         Qt::AccessibleDescriptionRole);
    }
    Cmb_RefreshInterval->setCurrentIndex(Cmb_RefreshInterval->findData(5));
    Cmb_RefreshInterval->view()->setAccessibleName(QStringLiteral("刷新间隔选项"));
    Cmb_RefreshInterval->view()->setAccessibleDescription(QStringLiteral("可选的自动刷新时间间隔"));
    // Over AT-SPI a combo box is named by the label that has it as its buddy
    // (its own name is its current text). The design shows no such label, so
    // this one stays hidden: it only names the chooser for screen readers.
    auto* intervalLabel = new QLabel(Cmb_RefreshInterval->accessibleName(), Panel_SearchRow);
    intervalLabel->setObjectName(QStringLiteral("Label_RefreshInterval"));
    intervalLabel->setAccessibleDescription(Cmb_RefreshInterval->accessibleDescription());
    intervalLabel->setBuddy(Cmb_RefreshInterval);
    intervalLabel->hide();
    PlaceWatchControls();
    Cmb_RefreshIntervalChange();
    FNotice = new TNewOffersNotice(this);
    connect(Chk_AutoRefresh, &QCheckBox::toggled, this, &TForm_Tickets::Chk_AutoRefreshClick);
    connect(Cmb_RefreshInterval, &QComboBox::currentIndexChanged, this,
            &TForm_Tickets::Cmb_RefreshIntervalChange);
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refreshKey, &QShortcut::activated, this, &TForm_Tickets::RefreshKeyPress);
}

void TForm_Tickets::PlaceWatchControls() {
    // Right of the links, centred on the search box's line, each as wide as
    // its text in the window's font; the row and the window grow by what they
    // take, so nothing left of them moves.
    const int middle = Edit_Cc->geometry().center().y();
    const int rowHeight = Panel_SearchRow->height();
    int left = Link_Dunix->geometry().right() + 1 + 12;
    for (QWidget* control :
         {static_cast<QWidget*>(Chk_AutoRefresh), static_cast<QWidget*>(Cmb_RefreshInterval)}) {
        const QSize size = control->sizeHint().boundedTo(QSize(QWIDGETSIZE_MAX, rowHeight));
        control->setGeometry(left,
                             std::clamp(middle - size.height() / 2, 0, rowHeight - size.height()),
                             size.width(), size.height());
        left += size.width() + 4;
    }
    const int grow = std::max(left + 1 - Panel_SearchRow->width(), 0);
    Panel_SearchRow->resize(Panel_SearchRow->width() + grow, rowHeight);
    resize(width() + grow, height());
}

void TForm_Tickets::FitColumnsToFont() {
    // The design's widths suit the font it names. With a wider desktop font
    // (or at another scale) a header with its sort arrow, or a date, would be
    // cut short; such a column takes what it needs and the title column, whose
    // texts are cut anyway, gives the pixels up, so the list keeps its width.
    QHeaderView* header = ListView1->header();
    const bool arrowShown = header->isSortIndicatorShown();
    header->setSortIndicatorShown(true);  // measure as after a click on the header
    // Rows the watch marks new are bold: their dates must show whole too.
    QFont bold = ListView1->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int textMargin =
        ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView1) + 1;
    const char* const widestCell[] = {"", "", "", "0000-00-00", "0000-00-00 00:00"};
    int taken = 0;
    for (int column = 1; column < TTicketListing::ColumnCount; ++column) {
        const int needed = std::max(
            header->sectionSizeHint(column),
            metrics.horizontalAdvance(QLatin1String(widestCell[column])) + 2 * textMargin + 2);
        if (needed > ListView1->columnWidth(column)) {
            taken += needed - ListView1->columnWidth(column);
            ListView1->setColumnWidth(column, needed);
        }
    }
    header->setSortIndicatorShown(arrowShown);
    // The title column also leaves room for the vertical scroll bar, so a
    // long list needs no horizontal one.
    taken += ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                             ListView1->verticalScrollBar());
    const int title = ListView1->columnWidth(0);
    ListView1->setColumnWidth(0, std::max(title - taken, title / 2));
}

void TForm_Tickets::FormDestroy() {
    // The sessions go first: workers still running find their channels
    // closed, their fetch is aborted and none of their effects reaches a
    // session or this window again.
    // What is set up now is written before anything goes.
    if (FMemory) FMemory->SaveNow();
    delete FMemory;
    FMemory = nullptr;
    if (FService) {
        FService->SetShownText(Watches()->IndexOf(FShown) >= 0 ? FShown->Text() : QString());
        FService->SaveNow();
    }
    delete FTray;
    FTray = nullptr;
    disconnect(SortedRows(), nullptr, this, nullptr);
    ListView1->setModel(nullptr);
    for (TTicketSearch* session : findChildren<TTicketSearch*>())
        disconnect(session, nullptr, this, nullptr);
    delete FService;
    delete FHandSearch;
    FService = nullptr;
    FHandSearch = FShown = nullptr;
    FSelections.clear();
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
    LinkLabel_TextAd->move(panel.left() + 2,
                           (StatusBar->height() - LinkLabel_TextAd->height()) / 2 + 1);
    LinkLabel_TextAd->resize(std::max(width - 10, 0), LinkLabel_TextAd->height());
}

bool TForm_Tickets::eventFilter(QObject* watched, QEvent* event) {
    // The status bar lays its panels out after it has been resized, so the
    // panel's own moves and resizes re-place the ad label as well.
    if ((watched == StatusBar && event->type() == QEvent::Resize) ||
        (watched == FStatusPanels[1] &&
         (event->type() == QEvent::Resize || event->type() == QEvent::Move)))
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
    SearchFor(Edit_Cc->text());
}

void TForm_Tickets::SearchFor(const QString& text) {
    if (text.isEmpty()) return;
    // A watched text shows its watch, refreshed at once.
    if (TTicketSearch* watch = Watches()->Find(text)) {
        ShowSearch(watch);
        watch->Refresh();
        return;
    }
    ShowSearch(FHandSearch);
    ClearTicketList();
    // Let the emptied list repaint before the request goes out. Rows an
    // older search had already sent are turned away: the list now belongs
    // to this search.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FHandSearch->Search(text);
}

TTicketSearch* TForm_Tickets::NewSession() {
    return FService->NewSession();
}

TTicketSearch* TForm_Tickets::MakeSession() {
    auto* session = new TTicketSearch(FSite.TicketSiteRoot, FSearchLock, this);
    connect(session, &TTicketSearch::SearchEnabledChanged, Btn_Refresh, &QWidget::setEnabled);
    connect(session, &TTicketSearch::StatusChanged, this,
            [this, session](const QString& text) { SessionStatusChanged(session, text); });
    connect(session, &TTicketSearch::Cleared, this, [this, session] {
        if (session != FShown) return;
        ListView1->header()->setSortIndicatorShown(false);
        ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);
    });
    // The listing at the top of a scrolled list stays at the top while a
    // refresh lines the rows up; a list at its very top stays there, so rows
    // coming in above show.
    connect(session, &TTicketSearch::LineUpStarting, this, [this, session] {
        FTopRow = QPersistentModelIndex();
        if (session == FShown && ListView1->verticalScrollBar()->value() > 0)
            FTopRow = ListView1->indexAt(QPoint(0, 0));
    });
    connect(session, &TTicketSearch::LineUpDone, this, [this, session] {
        if (session == FShown && FTopRow.isValid())
            ListView1->scrollTo(FTopRow, QAbstractItemView::PositionAtTop);
        FTopRow = QPersistentModelIndex();
    });
    connect(session, &QObject::destroyed, this, [this, session] { FSelections.remove(session); });
    FSelections.insert(session, new QItemSelectionModel(session->SortedRows(), session));
    return session;
}

void TForm_Tickets::ShowSearch(TTicketSearch* Session) {
    if (Session == nullptr || Session == FShown) return;
    const bool first = FShown == nullptr;
    if (!first) disconnect(SortedRows(), nullptr, this, nullptr);
    FShown = Session;
    // The view takes the session's own selection in place of the one it
    // would make, so the picked row waits for the session's return.
    ListView1->setModel(Session->SortedRows());
    QItemSelectionModel* made = ListView1->selectionModel();
    ListView1->setSelectionModel(FSelections.value(Session));
    if (made != ListView1->selectionModel()) delete made;
    // The counts follow the rows as a search brings them.
    const auto showCounts = [this] { ShowStatusPanel0(false); };
    connect(SortedRows(), &QAbstractItemModel::rowsInserted, this, showCounts);
    connect(SortedRows(), &QAbstractItemModel::rowsRemoved, this, showCounts);
    connect(SortedRows(), &QAbstractItemModel::modelReset, this, showCounts);
    if (first) return;  // the window is being made: nothing else to show yet

    QHeaderView* header = ListView1->header();
    const int column = Session->SortedRows()->sortColumn();
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, Session->SortedRows()->sortOrder());
    if (ListView1->currentIndex().isValid()) ListView1->scrollTo(ListView1->currentIndex());
    const bool watched = Watches()->IndexOf(Session) >= 0;
    if (!Session->Text().isEmpty()) Edit_Cc->setText(Session->Text());
    {
        const QSignalBlocker quiet(Chk_AutoRefresh);
        Chk_AutoRefresh->setChecked(watched);
    }
    Panel_Watches->Select(watched ? Session : nullptr);
    // The session's filter words come back with it.
    if (Panel_Filter->Edit_Filter->text() != Session->FilterText()) {
        const QSignalBlocker quiet(Panel_Filter->Edit_Filter);
        Panel_Filter->Edit_Filter->setText(Session->FilterText());
    }
    Panel_Filter->setVisible(!Session->FilterText().isEmpty());
    if (watched) Session->LookedAt();
    if (!Session->Status().isEmpty()) SetStatusText(0, Session->Status());
    UpdateHistoryAction();
    FService->SetShownText(watched ? Session->Text() : QString());
}

TTicketSearch* TForm_Tickets::AddWatch(const QString& Text) {
    if (Watches()->Find(Text)) return nullptr;
    return FService->AddWatch(Text);
}

TWatchList* TForm_Tickets::Watches() const {
    return FService->Watches();
}

TOfferStore* TForm_Tickets::Store() const {
    return FService ? FService->Store() : nullptr;
}

void TForm_Tickets::Remember(TPelmoConfig& Settings, TOfferStore* Store) {
    FService->Remember(Settings, Store);
    connect(FService, &TWatchService::StatusText, this,
            [this](const QString& text) { SetStatusText(0, text); });
    // Another process watching the store: its watches show, it refreshes them.
    const bool watching = FService->TakeWatching();
    connect(FService, &TWatchService::WatchingChanged, this, &TForm_Tickets::SayWhoWatches);
    if (const int index = Cmb_RefreshInterval->findData(FService->IntervalMinutes()); index >= 0)
        Cmb_RefreshInterval->setCurrentIndex(index);
    FMemory =
        new TWindowMemory({this, ListView1, Edit_Cc, [this] { return FHandSearch->SortedRows(); },
                           [this](const QString& text) { SetStatusText(0, text); }},
                          Settings);
    FMemory->Restore();
    FService->RestoreWatches();
    // As it was left: the watch shown at quit, its rows from the store.
    if (TTicketSearch* shown = Watches()->Find(FService->ShownText())) ShowSearch(shown);
    if (!watching) SayWhoWatches();
    UpdateHistoryAction();
}

void TForm_Tickets::SayWhoWatches() {
    if (!FService->IsWatching()) {
        FElsewhereText = WatchedElsewhereText(FService->OtherWatcherPid());
        SetStatusText(0, FElsewhereText);
    } else if (!FElsewhereText.isEmpty() && FStatusText0 == FElsewhereText) {
        // Taken over: the shown search's own status again, no other text since.
        SetStatusText(0, FShown->Status());
    }
}

void TForm_Tickets::SetUpListActions() {
    Action_History = new QAction(QStringLiteral("历史记录..."), this);
    Action_History->setObjectName(QStringLiteral("Action_History"));
    Action_ExportCsv = new QAction(QStringLiteral("导出CSV..."), this);
    Action_ExportCsv->setObjectName(QStringLiteral("Action_ExportCsv"));
    ListView1->addAction(Action_History);
    ListView1->addAction(Action_ExportCsv);
    connect(Action_History, &QAction::triggered, this, &TForm_Tickets::Action_HistoryExecute);
    connect(Action_ExportCsv, &QAction::triggered, this, &TForm_Tickets::Action_ExportCsvExecute);
    // A watch turned on or off while it shows changes what the history can show.
    connect(Watches(), &TWatchList::WatchAdded, this, &TForm_Tickets::UpdateHistoryAction);
    connect(Watches(), &TWatchList::WatchRemoved, this, &TForm_Tickets::UpdateHistoryAction);
    UpdateHistoryAction();
}

void TForm_Tickets::UpdateHistoryAction() {
    if (Action_History == nullptr) return;  // the window is being made
    const bool watch = Watches()->IndexOf(FShown) >= 0;
    Action_History->setEnabled(Store() != nullptr && watch);
    Action_History->setToolTip(Store() == nullptr ? QStringLiteral("没有保存记录，没有历史记录")
                               : watch ? QStringLiteral("这个关注的查询见过的全部车票")
                                       : QStringLiteral("只有关注的查询有历史记录"));
}

void TForm_Tickets::Action_HistoryExecute() {
    const bool watch = Watches()->IndexOf(FShown) >= 0;
    auto* dialog = new THistoryDialog(Store(), watch ? FShown->Text() : QString(),
                                      Service()->IntervalMinutes(), AskSaveFileName, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

std::vector<TTicketListing> TForm_Tickets::ShownListings() const {
    std::vector<TTicketListing> listings;
    const int count = SortedRows()->rowCount();
    listings.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        const QModelIndex source = SortedRows()->mapToSource(SortedRows()->index(row, 0));
        listings.push_back(TicketRows()->Listing(source.row()));
    }
    return listings;
}

void TForm_Tickets::Action_ExportCsvExecute() {
    const std::vector<TTicketListing> listings = ShownListings();
    const QString name = FShown->Text().isEmpty() ? QStringLiteral("车票") : FShown->Text();
    const QString said =
        ExportCsv(this, AskSaveFileName, name, FormatListings(listings, TListingFormat::Csv),
                  int(listings.size()));
    if (!said.isEmpty()) SetStatusText(0, said);
}

void TForm_Tickets::Activate(const QString& Text) {
    BringToFront();
    if (Text.isEmpty()) return;
    Edit_Cc->setText(Text);
    SearchFor(Text);
}

void TForm_Tickets::ShowWatchAt(int Index) {
    if (Index < Watches()->Count()) ShowSearch(Watches()->At(Index));
}

std::shared_ptr<TSearchChannel> TForm_Tickets::SearchChannel() const {
    return FShown->Channel();
}

std::uint64_t TForm_Tickets::LatestSearch() const {
    return FShown->LatestSearch();
}

TTicketListModel* TForm_Tickets::TicketRows() const {
    return FShown->Rows();
}

TTicketSortModel* TForm_Tickets::SortedRows() const {
    return FShown->SortedRows();
}

void TForm_Tickets::ListView1DblClick() {
    // The selected row, not the one under the pointer.
    if (const TTickData* data = SelectedTickData()) OpenInBrowser(data->Url);
}

const TTickData* TForm_Tickets::TickDataAt(const QModelIndex& shownRow) const {
    const QModelIndex row = SortedRows()->mapToSource(shownRow);
    return row.isValid() ? &TicketRows()->Listing(row.row()).Data : nullptr;
}

const TTickData* TForm_Tickets::SelectedTickData() const {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : TickDataAt(selected.front());
}

void TForm_Tickets::StartSearchThread(const std::string& Address) {
    ShowSearch(FHandSearch);
    FHandSearch->StartSearchThread(Address);
}

void TForm_Tickets::ClearTicketList() {
    FShown->ClearTicketList();
}

void TForm_Tickets::Chk_AutoRefreshClick() {
    if (Chk_AutoRefresh->isChecked())
        WatchShownSearch();
    else
        UnwatchShownSearch();
}

void TForm_Tickets::WatchShownSearch() {
    if (Watches()->IndexOf(FShown) >= 0) return;
    // Switched on before any search: the text in the box is searched first.
    if (FHandSearch->Text().isEmpty()) Btn_RefreshClick();
    if (FShown != FHandSearch) return;  // the box's text is watched already: its watch shows
    if (FHandSearch->Text().isEmpty()) {
        const QSignalBlocker quiet(Chk_AutoRefresh);
        Chk_AutoRefresh->setChecked(false);
        return;
    }
    if (Watches()->Count() >= TWatchList::MaxWatches) {
        const QSignalBlocker quiet(Chk_AutoRefresh);
        Chk_AutoRefresh->setChecked(false);
        SetStatusText(0, WatchLimitText(TWatchList::MaxWatches));
        return;
    }
    // The search shown becomes the watch, with its rows, sort and words; a
    // fresh session takes over searching by hand.
    TTicketSearch* watch = FHandSearch;
    FHandSearch = NewSession();
    FService->Watch(watch);
    Panel_Watches->Select(watch);
}

void TForm_Tickets::UnwatchShownSearch() {
    if (Watches()->IndexOf(FShown) < 0) return;
    // The watch shown goes back to being the search by hand, rows and all.
    TTicketSearch* old = FHandSearch;
    FHandSearch = FShown;
    FService->Unwatch(FShown);
    FHandSearch->setParent(this);
    delete old;
}

void TForm_Tickets::RemoveWatch(TTicketSearch* Watch) {
    if (Watch == FShown) {
        const QSignalBlocker quiet(Chk_AutoRefresh);
        Chk_AutoRefresh->setChecked(false);
        UnwatchShownSearch();
        return;
    }
    FService->Remove(Watch);
}

void TForm_Tickets::Cmb_RefreshIntervalChange() {
    FService->SetIntervalMinutes(Cmb_RefreshInterval->currentData().toInt());
}

void TForm_Tickets::RefreshKeyPress() {
    // The shown search again: a watch is refreshed (once the refresh under
    // way has ended), the search by hand searched again.
    if (Watches()->IndexOf(FShown) >= 0)
        FShown->Refresh();
    else if (!FHandSearch->Text().isEmpty())
        SearchFor(FHandSearch->Text());
    else
        Btn_RefreshClick();
}

void TForm_Tickets::SessionStatusChanged(TTicketSearch* Session, const QString& Text) {
    if (Session == FShown) SetStatusText(0, Text);
}

void TForm_Tickets::NewOffersFound(const TNewOffers& Found) {
    // Looked at already when it comes to the list in front of the user.
    if (Found.Watch == FShown && isActiveWindow()) Found.Watch->LookedAt();
    if (!isActiveWindow()) QApplication::alert(this);
}

void TForm_Tickets::ShowListing(TTicketSearch* Session, const std::string& Url) {
    ShowSearch(Session);
    BringToFront();
    const int row = TicketRows()->RowOf(Url);
    if (row < 0) return;  // gone from the list since
    const QModelIndex shown = SortedRows()->mapFromSource(TicketRows()->index(row, 0));
    ListView1->setCurrentIndex(shown);
    ListView1->scrollTo(shown);
    ListView1->setFocus();
}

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
    if (SortedRows()->IsFiltering())
        shown += QStringLiteral(" 显示 %1/%2 条")
                     .arg(SortedRows()->rowCount())
                     .arg(TicketRows()->rowCount());
    if (!evenIfUnchanged && shown == panel->text()) return;
    // The counts widen the panel where the text would not fit in it; without
    // them it has its designed width.
    const QMargins margins = panel->contentsMargins();
    const int needed =
        panel->fontMetrics().horizontalAdvance(shown) + margins.left() + margins.right();
    panel->setFixedWidth(SortedRows()->IsFiltering() ? std::max(kStatusPanel0Width, needed)
                                                     : kStatusPanel0Width);
    panel->setText(shown);
    emit StatusTextChanged(0, shown);
}

QString TForm_Tickets::StatusText(int panel) const {
    return FStatusPanels[panel]->text();
}

void TForm_Tickets::SetUpAwayAlerts() {
    FAlertSettings = std::make_unique<TAlertSettings>();
    FPushTokens = new TPushTokenStore(this);
    FPush = new TPhonePush(this);
    Action_Settings = new QAction(QStringLiteral("设置..."), this);
    Action_Settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    Action_Settings->setShortcutVisibleInContextMenu(true);
    ListView1->addAction(Action_Settings);
    connect(Action_Settings, &QAction::triggered, this, &TForm_Tickets::OpenSettings);

    // Who is told, besides the list: first the desktop, then the phone.
    connect(FService, &TWatchService::NewOffers, this, &TForm_Tickets::NewOffersFound);
    // Both wait, through the quiet hours, for them to end.
    FQuietHours = new TQuietHours(*FService, *FAlertSettings, this);
    FDesktopAlert = new TDesktopAlert(*FQuietHours, *FAlertSettings, FNotice, this);
    connect(FDesktopAlert, &TDesktopAlert::OfferChosen, this, &TForm_Tickets::ShowListing);
    connect(FDesktopAlert, &TDesktopAlert::OfferOpened, this,
            [](const std::string& url) { OpenInBrowser(url); });
    FPushAlert = new TPushAlert(
        *FQuietHours, *FAlertSettings, FPush, [this](auto done) { ReadPushToken(std::move(done)); },
        this);
    connect(FPushAlert, &TPushAlert::Failed, this,
            [this](const QString& text) { SetStatusText(0, text); });

    FTray = new TWatchTray(Watches(), this);
    connect(FTray, &TWatchTray::ShowWindowAsked, this, &TForm_Tickets::BringToFront);
    connect(FTray, &TWatchTray::SettingsAsked, this, &TForm_Tickets::OpenSettings);
#ifdef Q_OS_WIN
    // Windows shows the notifications as the tray icon's messages.
    FNotice->ShowInTray = [tray = QPointer<TWatchTray>(FTray)](const QString& summary,
                                                               const QString& body, bool urgent) {
        if (!tray || !tray->IsShown()) return false;
        tray->Icon()->showMessage(summary, body,
                                  urgent ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
        return true;
    };
    connect(FTray, &TWatchTray::MessageClicked, FNotice, &TNewOffersNotice::TrayMessageClicked);
#endif
    // Queued: the tray's menu may ask over the bus, and its call ends first.
    connect(
        FTray, &TWatchTray::QuitAsked, this,
        [this] {
            FQuitting = true;
            close();
            QApplication::quit();
        },
        Qt::QueuedConnection);
}

void TForm_Tickets::ShowAtStart(bool Hidden) {
    if (Hidden && FTray->IsShown()) return;  // the watches run; the tray shows the window
    show();
}

void TForm_Tickets::closeEvent(QCloseEvent* event) {
    // While the tray shows watches, closing keeps them watching out of sight.
    if (!FQuitting && FTray && FTray->IsShown()) {
        event->ignore();
        hide();
        TellStillWatchingOnce();
        return;
    }
    TZarnForm::closeEvent(event);
}

void TForm_Tickets::BringToFront() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();  // hidden in the tray, or started hidden
    raise();
    activateWindow();
    // The window may be active already, and then no activation comes.
    LookAtShownWatch();
}

void TForm_Tickets::LookAtShownWatch() {
    // Activation may come while the window is taken down, its sessions gone.
    if (FService && FShown && Watches()->IndexOf(FShown) >= 0) FShown->LookedAt();
}

void TForm_Tickets::changeEvent(QEvent* event) {
    // The user comes back to the window: what its watch shows is seen.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) LookAtShownWatch();
    TZarnForm::changeEvent(event);
}

void TForm_Tickets::TellStillWatchingOnce() {
    if (FAlertSettings->TrayNoticeShown()) return;
    FAlertSettings->SetTrayNoticeShown(true);
    FAlertSettings->Sync();
    FNotice->ShowMessage(
        QStringLiteral("仍在托盘中自动刷新"),
        QStringLiteral("窗口已关闭, 关注的查询继续自动刷新.\n"
                       "点击托盘图标显示窗口; 在托盘图标的菜单中选择“退出”结束程序."),
        false);
}

void TForm_Tickets::OpenSettings() {
    if (!FSettingsDialog) {
        FSettingsDialog = new TForm_Settings(*FAlertSettings, FPushTokens, FNotice, FPush, this);
        FSettingsDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    FSettingsDialog->show();
    FSettingsDialog->raise();
    FSettingsDialog->activateWindow();
}

TForm_Settings* TForm_Tickets::SettingsDialog() const {
    return FSettingsDialog;
}

std::size_t TForm_Tickets::NotificationsOut() const {
    return FDesktopAlert->NotificationsOut();
}

void TForm_Tickets::ReadPushToken(std::function<void(const QString&)> Done) {
    if (!FAlertSettings->NtfyTokenKept()) return Done(QString());
    FPushTokens->Read([Done](const TPushTokenStore::TRead& kept) { Done(kept.Token); });
}
