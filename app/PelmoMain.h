#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Common/CommUnits/ZarnAdMgr.h"
#include "Common/CommUnits/ZarnFormUtils.h"
#include "app/CsvExport.h"
#include "cli/SiteAddresses.h"
#include "search/TicketListing.h"

class QAction;
class QCheckBox;
class QComboBox;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeView;
class QVBoxLayout;
class TZarnLinkLabel;
class QSettings;
class TAlertSettings;
class TDesktopAlert;
class TPelmoConfig;
class TPushAlert;
class TQuietHours;
class TWatchService;
class TForm_Settings;
class TNewOffersNotice;
class TOfferStore;
class TPhonePush;
class TPushTokenStore;
class TWindowMemory;
class TSearchChannel;
class TTicketFilterBar;
class TTicketListModel;
class TTicketSearch;
class TTicketSortModel;
class TWatchList;
class TWatchPanel;
class TWatchTray;
struct TNewOffers;
struct TTickData;
namespace Ui {
class TForm_Tickets;
}

// The program's one window: the search row, the watch panel, the result list
// and the status bar. It shows search sessions and holds none of their
// state: one session for the search by hand, one per watch (kept by the watch
// list), and the list shows the selected one.
// Its components are public, as the stored design publishes them.
class TForm_Tickets : public TZarnForm {
    Q_OBJECT

public:
    // The components of the designed window (PelmoMain.ui), made in the
    // constructor. The generated design class stays private to the window.
    QWidget* Panel_back = nullptr;
    QVBoxLayout* Panel_backLayout = nullptr;
    QWidget* Panel_Condition = nullptr;
    QWidget* Panel_SearchRow = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit_Cc = nullptr;
    QPushButton* Btn_Refresh = nullptr;
    TZarnLinkLabel* Link_HomePage = nullptr;
    TZarnLinkLabel* Link_Dunix = nullptr;
    QCheckBox* Chk_AutoRefresh = nullptr;
    QComboBox* Cmb_RefreshInterval = nullptr;
    QTreeView* ListView1 = nullptr;
    TZarnLinkLabel* LinkLabel_TextAd = nullptr;
    QStatusBar* StatusBar = nullptr;

    // The window on the addresses the program runs with.
    explicit TForm_Tickets(const TSiteAddresses& site, QWidget* parent = nullptr);
    // siteRoot and adListUrl let tests point the window at servers of theirs;
    // the links keep the compiled-in addresses.
    explicit TForm_Tickets(QWidget* parent = nullptr, std::string siteRoot = TicketSiteRoot,
                           std::string adListUrl = AdListUrl);
    ~TForm_Tickets() override;

    void Btn_RefreshClick();
    void ListView1DblClick();
    // Fits the ad label into the status bar's last panel.
    void StatusBarResize(QObject* Sender);
    // The search by hand: the address stored and one worker started, and
    // the list emptied for it.
    void StartSearchThread(const std::string& Address);
    void ClearTicketList();

    // Feeds LinkLabel_TextAd with the ad list's ads; owned by the form.
    TZarnAdMgr* AdMgr_TextAd = nullptr;
    // The filter bar under the list, hidden until Ctrl+F or the list's
    // context menu item Action_Filter opens it.
    TTicketFilterBar* Panel_Filter = nullptr;
    QAction* Action_Filter = nullptr;
    // The list's context menu: the shown watch's history (enabled while a
    // watch shows and there is a store), and the rows shown as CSV.
    QAction* Action_History = nullptr;
    QAction* Action_ExportCsv = nullptr;
    // Where exports go; the desktop's save dialog unless a test answers.
    TAskSaveFileName AskSaveFileName = SaveFileDialog();

    // Status bar panels: 0 the search status, 1 the ad strip.
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;

    // The watch panel left of the list, shown while a watch exists.
    TWatchPanel* Panel_Watches = nullptr;

    // The session of the search by hand, the watches, and the session the list shows.
    TTicketSearch* HandSearch() const { return FHandSearch; }
    TWatchList* Watches() const;
    // Watching: the watches, the store and what is remembered of them.
    TWatchService* Service() const { return FService; }
    TTicketSearch* ShownSearch() const { return FShown; }
    // Shows Session's rows, sort, selection, filter words and text.
    void ShowSearch(TTicketSearch* Session);
    // A new watch of Text (one remembered from an earlier run); nullptr when
    // the list is full.
    TTicketSearch* AddWatch(const QString& Text);
    // Remembers what is set up in Settings and what the watches saw in Store
    // (may be null), across restarts; restores what they hold now, and shows
    // the watch shown at quit. The window remembers nothing unless asked.
    void Remember(TPelmoConfig& Settings, TOfferStore* Store);
    // The store given to Remember; nullptr when none.
    TOfferStore* Store() const;
    // Comes to the front, shown even if hidden in the tray, as asked by a
    // second start of the program, and searches Text if it is not empty.
    void Activate(const QString& Text);
    // The listings of the rows the list shows, in its order, through its filter.
    std::vector<TTicketListing> ShownListings() const;

    // How the shown session's search workers reach it, and the number of the
    // search whose rows the list shows (or is waiting for).
    std::shared_ptr<TSearchChannel> SearchChannel() const;
    std::uint64_t LatestSearch() const;

    // The rows of ListView1 in the site's order, and the record of a row of
    // the list as it shows (sorted by the user or not); nullptr for no row.
    TTicketListModel* TicketRows() const;
    const TTickData* TickDataAt(const QModelIndex& shownRow) const;
    // The record of the list's selected row; nullptr when none is selected.
    const TTickData* SelectedTickData() const;

    // Raises the window on Session and selects the row of the listing at
    // Url, if it is still listed.
    void ShowListing(TTicketSearch* Session, const std::string& Url);
    // How many notifications of new offers are out, each leading to its listing.
    std::size_t NotificationsOut() const;

    // Away from the window: the tray while watching, the settings dialog
    // (list context menu, tray menu, Ctrl+,) and the phone push.
    // The window at start: with Hidden (the command line's --hidden) it stays
    // in the tray, its watches running, where the tray shows; shown otherwise.
    void ShowAtStart(bool Hidden);
    QAction* Action_Settings = nullptr;
    void OpenSettings();
    TForm_Settings* SettingsDialog() const;  // the open one, or nullptr
    TWatchTray* Tray() const { return FTray; }
    TAlertSettings& AlertSettings() const { return *FAlertSettings; }
    // Where the desktop's notifications and the pushes wait out the quiet hours.
    TQuietHours* QuietHours() const { return FQuietHours; }

signals:
    void StatusTextChanged(int panel, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Builds the designed components and publishes them as members.
    void SetUpDesign();
    std::unique_ptr<Ui::TForm_Tickets> FDesign;
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Edit_CcKeyPress(QObject* Sender, QChar& Key);
    void SetUpAdStrip();
    void LoadAds();
    // The rest of the start, once the window has been painted (or at once
    // when it is not shown): the searches' warm-up and the ad list.
    void FinishStart();
    bool FStartFinished = false;
    void SetUpLinks();
    void SetUpList();
    void SetUpStatusBar();
    void SetUpFilter();
    void SetUpListActions();
    void UpdateHistoryAction();
    void Action_HistoryExecute();
    void Action_ExportCsvExecute();
    void ShowStatusPanel0(bool evenIfUnchanged);
    void FitColumnsToFont();
    void SetUpWatch();
    void PlaceWatchControls();
    void Chk_AutoRefreshClick();
    void Cmb_RefreshIntervalChange();
    void RefreshKeyPress();
    void SetUpWatchPanel();
    void SearchFor(const QString& Text);
    TTicketSearch* MakeSession();
    TTicketSearch* NewSession();
    void WatchShownSearch();
    void UnwatchShownSearch();
    void RemoveWatch(TTicketSearch* Watch);
    void ShowWatchAt(int Index);
    void SessionStatusChanged(TTicketSearch* Session, const QString& Text);
    void NewOffersFound(const TNewOffers& Found);
    void SayWhoWatches();
    TTicketSortModel* SortedRows() const;
    void SetUpAwayAlerts();
    // Shows the window (from the tray, minimized, behind others) in front;
    // the watch it shows is then looked at.
    void BringToFront();
    void LookAtShownWatch();
    void TellStillWatchingOnce();
    void ReadPushToken(std::function<void(const QString&)> Done);

    const TSiteAddresses FSite;
    // Searches of every session run one at a time.
    const std::shared_ptr<std::mutex> FSearchLock = std::make_shared<std::mutex>();
    TTicketSearch* FHandSearch = nullptr;
    TWatchService* FService = nullptr;
    TTicketSearch* FShown = nullptr;
    // Each session's selection, kept while another one shows.
    QHash<const TTicketSearch*, QItemSelectionModel*> FSelections;
    QPersistentModelIndex FTopRow;  // the row at the top while a refresh lines the list up
    TNewOffersNotice* FNotice = nullptr;
    TWindowMemory* FMemory = nullptr;
    TDesktopAlert* FDesktopAlert = nullptr;
    TQuietHours* FQuietHours = nullptr;
    TPushAlert* FPushAlert = nullptr;
    QLabel* FStatusPanels[2] = {nullptr, nullptr};
    QString FStatusText0;    // panel 0's text as set, without the filter's counts
    QString FElsewhereText;  // what panel 0 said while another process watched
    std::unique_ptr<TAlertSettings> FAlertSettings;
    TPushTokenStore* FPushTokens = nullptr;
    TPhonePush* FPush = nullptr;
    TWatchTray* FTray = nullptr;
    QPointer<TForm_Settings> FSettingsDialog;
    bool FQuitting = false;  // the tray's 退出: closing ends the program
};
