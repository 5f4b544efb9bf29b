#pragma once

#include "SearchReport.h"
#include "SearchRequest.h"
#include "SiteAddresses.h"
#include "ZarnAdMgr.h"
#include "ZarnFormUtils.h"
#include "ui_PelmoMain.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class TNewOffersNotice;
class TOfferWatch;
class TSearchChannel;
class TTicketFilterBar;
class TTicketListModel;
class TTicketSortModel;
struct TTickData;

// The program's one window: the search row, the result list and the status bar.
// Its components are public, as the stored design publishes them.
class TForm_Tickets : public TZarnForm, public Ui::TForm_Tickets, private ISearchReport {
    Q_OBJECT

public:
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
    void StartSearchThread(const std::string& Address, TSearchKind Kind = TSearchKind::Search);
    void ClearTicketList();

    // Feeds LinkLabel_TextAd with the ad list's ads; owned by the form.
    TZarnAdMgr* AdMgr_TextAd = nullptr;
    // The filter bar under the list, hidden until Ctrl+F or the list's
    // context menu item Action_Filter opens it.
    TTicketFilterBar* Panel_Filter = nullptr;
    QAction* Action_Filter = nullptr;

    // Status bar panels: 0 the search status, 1 the ad strip.
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;

    // How search workers reach this window.
    std::shared_ptr<TSearchChannel> SearchChannel() const { return FSearch; }

    // Number of the search whose rows the list shows (or is waiting for).
    std::uint64_t LatestSearch() const { return FLatestSearch; }

    // The rows of ListView1 in the site's order, and the record of a row of
    // the list as it shows (sorted by the user or not); nullptr for no row.
    TTicketListModel* TicketRows() const { return FRows; }
    const TTickData* TickDataAt(const QModelIndex& shownRow) const;
    // The record of the list's selected row; nullptr when none is selected.
    const TTickData* SelectedTickData() const;

    // The watch for new offers behind the auto-refresh box.
    TOfferWatch* OfferWatch() const { return FWatch; }
    // Raises the window and selects the row of the listing at Url, if it is still listed.
    void ShowListing(const std::string& Url);

signals:
    void StatusTextChanged(int panel, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // How the searches report to the window.
    std::string SearchUrl() override;
    void SetSearchEnabled(bool Enabled) override;
    void SetSearchStatus(const QString& Text) override;
    bool AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) override;
    void SearchEnded(std::uint64_t Search, const THttpGetResult& Result) override;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Edit_CcKeyPress(QObject* Sender, QChar& Key);
    void SetUpAdStrip();
    void SetUpLinks();
    void SetUpList();
    void SetUpStatusBar();
    void SetUpFilter();
    void ShowStatusPanel0(bool evenIfUnchanged);
    void FitColumnsToFont();
    void SetUpWatch();
    void PlaceWatchControls();
    void Chk_AutoRefreshClick();
    void Cmb_RefreshIntervalChange();
    void RefreshKeyPress();
    void SearchFor(const QString& Text);
    void StartRefresh(const QString& Text);
    void BringListInLine(std::vector<TTicketListing>&& Page);

    const TSiteAddresses FSite;
    std::string FSearchUrl;  // the latest search address; UI thread only
    std::uint64_t FLatestSearch = 0;
    std::optional<std::uint64_t> FRefreshSearch;  // the refresh under way, if any
    std::vector<TTicketListing> FRefreshRows;  // its page, gathered aside
    TOfferWatch* FWatch = nullptr;
    TNewOffersNotice* FNotice = nullptr;
    TTicketListModel* FRows = nullptr;
    TTicketSortModel* FSortedRows = nullptr;
    std::shared_ptr<TSearchChannel> FSearch;
    QLabel* FStatusPanels[2] = {nullptr, nullptr};
    QString FStatusText0;  // panel 0's text as set, without the filter's counts
};
