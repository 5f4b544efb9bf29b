#pragma once

#include <QDialog>
#include <optional>

#include "app/CsvExport.h"
#include "watch/StoredOffer.h"
#include "watch/WatchStats.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TOfferStore;
class TWatchStatsView;

// Every offer the store holds for one watch, with when it was first and last
// seen and, for the ones gone from the site, since when; exported as CSV on
// request. A second tab shows when its offers come and how long they stay.
// Both come from the store's thread; until then, and when there is no store
// or no watch, the dialog says so.
class THistoryDialog : public QDialog {
    Q_OBJECT

public:
    // Store may be null and Text empty (the list shows no watch): then there
    // is nothing to show, and the dialog says why.
    // IntervalMinutes: how often the watch is refreshed, which bounds how
    // exact its figures are.
    THistoryDialog(TOfferStore* Store, const QString& Text, int IntervalMinutes,
                   TAskSaveFileName AskSaveFileName, QWidget* Parent = nullptr);

    QTabWidget* Tabs_History = nullptr;
    QLabel* Label_Status = nullptr;
    QTreeWidget* Tree_History = nullptr;
    QPushButton* Btn_Export = nullptr;
    QDialogButtonBox* Buttons = nullptr;
    TWatchStatsView* View_Stats = nullptr;

    // What the store answered; empty until then. HistoryLoaded says when
    // the list holds all of it.
    const TStoredWatch& History() const { return FHistory; }

signals:
    void HistoryLoaded();
    // The figures are in and shown on their tab (it was picked).
    void StatsShown();

private:
    void ShowHistory(const TStoredWatch& History);
    // Adds the next rows of the history to the list; the rest come later.
    void FillSome();
    void Btn_ExportClick();
    // The figures go to their tab once it is picked and they are in.
    void ShowStatsWhenPicked();

    const TAskSaveFileName FAskSaveFileName;
    TStoredWatch FHistory;
    size_t FFilled = 0;  // offers of FHistory in the list so far
    int FGone = 0;
    std::optional<TWatchStats> FStats;
    bool FStatsShown = false;
};
