#pragma once

#include <QDialog>

#include "app/CsvExport.h"
#include "watch/StoredOffer.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TOfferStore;

// Every offer the store holds for one watch, with when it was first and last
// seen and, for the ones gone from the site, since when; exported as CSV on
// request. The history comes from the store's thread; until then, and when
// there is no store or no watch, the dialog says so.
class THistoryDialog : public QDialog {
    Q_OBJECT

public:
    // Store may be null and Text empty (the list shows no watch): then there
    // is nothing to show, and the dialog says why.
    THistoryDialog(TOfferStore* Store, const QString& Text, TAskSaveFileName AskSaveFileName,
                   QWidget* Parent = nullptr);

    QLabel* Label_Status = nullptr;
    QTreeWidget* Tree_History = nullptr;
    QPushButton* Btn_Export = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    // What the store answered; empty until then.
    const TStoredWatch& History() const { return FHistory; }

signals:
    void HistoryLoaded();

private:
    void ShowHistory(const TStoredWatch& History);
    void Btn_ExportClick();

    const TAskSaveFileName FAskSaveFileName;
    TStoredWatch FHistory;
};
