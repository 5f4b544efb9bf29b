/*
 * Shows the watches of a TWatchList as a side list and turns what the user does there into signals
 * or the edit dialog. WatchAdded, WatchRemoved and SiteLimitChanged from the list, and
 * EntryChanged from each watch, keep the entries up to date. Removal is only asked for: the panel
 * emits RemoveAsked, and the entry goes when WatchRemoved arrives. Entries carry a pointer to
 * their watch, which WatchOf reads and ItemOf searches for. Where the panel itself changes rows or
 * selection it blocks the list's signals, so that WatchChosen is not emitted for it.
 */
#include "app/WatchPanel.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/EditWatchDialog.h"
#include "watch/StatusTexts.h"
#include "watch/TicketSearch.h"
#include "watch/WatchList.h"

namespace {
constexpr int kPanelWidth = 130;
}  // namespace

TWatchPanel::TWatchPanel(TWatchList* Watches, QWidget* parent)
    : QWidget(parent), FWatches(Watches) {
    setObjectName(QStringLiteral("Panel_Watches"));
    setFixedWidth(kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Label_Watches = new QLabel(QStringLiteral("关注"), this);
    Label_Watches->setObjectName(QStringLiteral("Label_Watches"));
    Label_Watches->setAccessibleDescription(QStringLiteral("自动刷新的查询列表"));
    List_Watches = new QListWidget(this);
    List_Watches->setObjectName(QStringLiteral("List_Watches"));
    List_Watches->setAccessibleName(QStringLiteral("关注"));
    List_Watches->setAccessibleDescription(QStringLiteral(
        "自动刷新的查询, 括号中为未查看的新信息条数; Ctrl+1至Ctrl+9选择, Delete取消关注"));
    List_Watches->setToolTip(QStringLiteral("自动刷新的查询; F2或双击编辑, Delete取消关注"));
    Label_Watches->setBuddy(List_Watches);
    layout->addWidget(Label_Watches);
    layout->addWidget(List_Watches);
    List_Watches->installEventFilter(this);

    auto* edit = new QAction(QStringLiteral("编辑关注..."), List_Watches);
    edit->setObjectName(QStringLiteral("Act_EditWatch"));
    List_Watches->addAction(edit);
    connect(edit, &QAction::triggered, this, [this] { EditWatch(SelectedWatch()); });
    connect(List_Watches, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { EditWatch(WatchOf(item)); });
    auto* remove = new QAction(QStringLiteral("取消关注"), List_Watches);
    List_Watches->addAction(remove);
    List_Watches->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(remove, &QAction::triggered, this, [this] {
        if (TTicketSearch* watch = SelectedWatch()) emit RemoveAsked(watch);
    });
    // The current item can become null; WatchOf then gives nullptr and nothing is emitted.
    connect(List_Watches, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (TTicketSearch* watch = WatchOf(item)) emit WatchChosen(watch);
    });

    connect(FWatches, &TWatchList::WatchAdded, this, &TWatchPanel::AddEntry);
    connect(FWatches, &TWatchList::WatchRemoved, this, &TWatchPanel::RemoveEntry);
    // The wait is part of the text of each entry, so all are written anew.
    connect(FWatches, &TWatchList::SiteLimitChanged, this, [this] {
        for (int i = 0; i < FWatches->Count(); ++i) UpdateEntry(FWatches->At(i));
    });
    // Watches that were there before the panel sent their WatchAdded too early for it.
    for (int i = 0; i < FWatches->Count(); ++i) AddEntry(FWatches->At(i));
    setVisible(FWatches->Count() > 0);
}

// The marks add up in a fixed order: a paused watch "硬卧" with 3 unseen listings reads "硬卧 (已暂停)
// (3新)".
QString TWatchPanel::EntryText(const TTicketSearch& Watch) const {
    QString text = Watch.Text();
    if (Watch.IsPaused()) text += QStringLiteral(" (已暂停)");
    if (Watch.UnseenCount() > 0) text += QStringLiteral(" (%1新)").arg(Watch.UnseenCount());
    if (Watch.LastRefreshFailed()) text += QStringLiteral(" (刷新失败)");
    // While the site has asked to wait, every entry says till when.
    if (const QDateTime until = FWatches->SiteLimitedUntil(); until.isValid())
        text += QStringLiteral(" ") + SiteLimitText(until.time());
    return text;
}

// A null watch, or one without an entry, leaves nothing selected.
void TWatchPanel::Select(TTicketSearch* Watch) {
    const QSignalBlocker quiet(List_Watches);
    QListWidgetItem* item = Watch ? ItemOf(Watch) : nullptr;
    List_Watches->setCurrentItem(item);
    if (!item) List_Watches->clearSelection();
}

bool TWatchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List_Watches && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (TTicketSearch* watch = SelectedWatch()) emit RemoveAsked(watch);
        // Delete is used up even when no watch is selected.
        return true;
    }
    if (watched == List_Watches && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        EditWatch(SelectedWatch());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TWatchPanel::EditWatch(TTicketSearch* Watch) {
    if (!Watch) return;
    // Window-modal, so the rounds and the list go on while it is open; it
    // goes with the watch should that be removed meanwhile.
    auto* dialog = new TEditWatchDialog(Watch, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog was given the watch's pointer, so it must not stay open after the watch.
    connect(Watch, &QObject::destroyed, dialog, &QWidget::close);
    connect(dialog, &QDialog::accepted, this, [this, Watch] { emit WatchEdited(Watch); });
    dialog->open();
}

void TWatchPanel::AddEntry(TTicketSearch* Watch) {
    auto* item = new QListWidgetItem;
    // Stored as QObject*, the type WatchOf asks the variant for; the two must change together.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(Watch)));
    {
        const QSignalBlocker quiet(List_Watches);
        // Inserted at the watch's own index, so the entries keep the order of the watch list. The
        // first entry would otherwise become current and could be taken for a choice.
        List_Watches->insertItem(FWatches->IndexOf(Watch), item);
    }
    // The item is still without text; UpdateEntry finds it by its watch, so it must be in the list
    // by now.
    UpdateEntry(Watch);
    connect(Watch, &TTicketSearch::EntryChanged, this, [this, Watch] { UpdateEntry(Watch); });
    show();
}

void TWatchPanel::RemoveEntry(TTicketSearch* Watch) {
    // Ends the EntryChanged connection made in AddEntry. Watch must still be a live object here.
    disconnect(Watch, nullptr, this, nullptr);
    {
        const QSignalBlocker quiet(List_Watches);
        // Deleting an item takes it out of the list, and the current item may move to a neighbour;
        // hence the blocked signals.
        delete ItemOf(Watch);
    }
    setVisible(List_Watches->count() > 0);
}

// Does nothing for a watch that has no entry.
void TWatchPanel::UpdateEntry(TTicketSearch* Watch) {
    QListWidgetItem* item = ItemOf(Watch);
    if (!item) return;
    const QString text = EntryText(*Watch);
    item->setText(text);
    item->setData(Qt::AccessibleTextRole, text);
    item->setToolTip(Watch->Status());
}

QListWidgetItem* TWatchPanel::ItemOf(const TTicketSearch* Watch) const {
    for (int i = 0; i < List_Watches->count(); ++i)
        if (WatchOf(List_Watches->item(i)) == Watch) return List_Watches->item(i);
    return nullptr;
}

// Gives nullptr for a null item, so callers can pass currentItem() on unchecked.
TTicketSearch* TWatchPanel::WatchOf(const QListWidgetItem* Item) const {
    return Item ? qobject_cast<TTicketSearch*>(Item->data(Qt::UserRole).value<QObject*>())
                : nullptr;
}

TTicketSearch* TWatchPanel::SelectedWatch() const {
    return WatchOf(List_Watches->currentItem());
}
