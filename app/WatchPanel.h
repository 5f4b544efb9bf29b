#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class TTicketSearch;
class TWatchList;

// The panel left of the result list that shows the watch list: one entry per
// watch with its text, the new offers not yet looked at and a mark when its
// last refresh failed. It shows while at least one watch exists. Picking an
// entry asks for that watch to be shown; Delete or the entry's context menu
// asks for it to be removed. "编辑关注..." in the context menu, a double-click
// on the entry or F2 opens the watch's own settings (TEditWatchDialog).
class TWatchPanel : public QWidget {
    Q_OBJECT

public:
    TWatchPanel(TWatchList* Watches, QWidget* parent = nullptr);

    // What an entry reads, for the eye and for screen readers.
    QString EntryText(const TTicketSearch& Watch) const;

    // Marks the entry of Watch as the one shown; nullptr for none.
    void Select(TTicketSearch* Watch);

    QLabel* Label_Watches = nullptr;
    QListWidget* List_Watches = nullptr;

signals:
    void WatchChosen(TTicketSearch* Watch);
    void RemoveAsked(TTicketSearch* Watch);
    // The settings of Watch were changed in its dialog.
    void WatchEdited(TTicketSearch* Watch);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditWatch(TTicketSearch* Watch);
    void AddEntry(TTicketSearch* Watch);
    void RemoveEntry(TTicketSearch* Watch);
    void UpdateEntry(TTicketSearch* Watch);
    QListWidgetItem* ItemOf(const TTicketSearch* Watch) const;
    TTicketSearch* WatchOf(const QListWidgetItem* Item) const;
    TTicketSearch* SelectedWatch() const;

    TWatchList* const FWatches;
};
