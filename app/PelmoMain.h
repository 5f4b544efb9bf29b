#pragma once

#include "PelmoSettings.h"
#include "TicketPage.h"
#include "ZarnAdMgr.h"
#include "ZarnFormUtils.h"
#include "ui_PelmoMain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class TSearchChannel;

// The UTF-8 result page as code page 936 text: a lenient decoder that never
// fails (no four-byte form, continuation bytes unchecked, a cut-off tail
// dropped); each UTF-16 unit is converted by itself, "?" where 936 has no form.
std::string DecodeUtf8Page(const std::string& raw);

// Extracts the listings of decoded page text and appends them, in page order,
// as rows of the form's list (after any rows already there). Called on a
// search worker; the rows reach the list on the UI thread. Given the number of
// the search the page answers, rows stop once a newer search has been asked
// for, so a list emptied for a new search never takes an older one's rows.
void ParseTicketPage(TSearchChannel& Form, const std::string& Text, std::uint64_t Search = 0);

// The worker of search number Search: fetches the form's latest search
// address and fills its list, reporting in status panel 0.
void SearchThreadProc(std::shared_ptr<TSearchChannel> Form, std::uint64_t Search);

// The program's one window: the search row, the result list and the status bar.
// Its components are public, as the stored design publishes them.
class TForm_Tickets : public TZarnForm, public Ui::TForm_Tickets {
    Q_OBJECT

public:
    // siteRoot and adListUrl let tests point the window at servers of theirs;
    // the program always uses the compiled-in addresses.
    explicit TForm_Tickets(QWidget* parent = nullptr, std::string siteRoot = TicketSiteRoot,
                           std::string adListUrl = AdListUrl);
    ~TForm_Tickets() override;

    void Btn_RefreshClick();
    void ListView1DblClick();
    // Fits the ad label into the status bar's last panel.
    void StatusBarResize(QObject* Sender);
    void StartSearchThread(const std::string& Address);
    void ClearTicketList();

    // Feeds LinkLabel_TextAd with the ad list's ads; owned by the form.
    TZarnAdMgr* AdMgr_TextAd = nullptr;

    // Status bar panels: 0 the search status, 1 the ad strip.
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;

    // How search workers reach this window.
    std::shared_ptr<TSearchChannel> SearchChannel() const { return FSearch; }

    // Number of the latest search asked for; UI thread.
    std::uint64_t LatestSearch() const { return FLatestSearch; }

    // Appends listings as rows with their records; UI thread.
    void AppendTicketRows(std::vector<TTicketRow>&& rows);

signals:
    void StatusTextChanged(int panel, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend void SearchThreadProc(std::shared_ptr<TSearchChannel> Form, std::uint64_t Search);

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Edit_CcKeyPress(QObject* Sender, QChar& Key);
    void SetUpLinks();
    void SetUpAdManager();
    void SetUpList();
    void SetUpStatusBar();
    void FitColumnsToFont();

    const std::string FSiteRoot;
    const std::string FAdListUrl;
    std::string FSearchUrl;  // the latest search address; UI thread only
    std::uint64_t FLatestSearch = 0;
    std::shared_ptr<TSearchChannel> FSearch;
    QLabel* FStatusPanels[2] = {nullptr, nullptr};
};
