#include <utility>

#include "alerts/NewOffersNotice.h"
#include "alerts/NoticeTexts.h"

TNewOffersNotice::TNewOffersNotice(QObject* parent) : QObject(parent) {}

void TNewOffersNotice::Show(const QString& Summary, const QStringList& Lines, TAction Action,
                            const std::string& Key) {
    Send({Summary, Lines, FUrgent, Action, Key, {}});
}

void TNewOffersNotice::ShowMessage(const QString& Summary, const QString& Body, bool Urgent,
                                   std::function<void(bool Delivered)> Done) {
    Send({Summary, Body.split(QLatin1Char('\n')), Urgent, std::nullopt, std::string(),
          std::move(Done)});
}

void TNewOffersNotice::Send(TNotification notification) {
    QStringList lines;
    for (const QString& line : notification.Lines) lines << OneLine(line);
    const bool shown = ShowInTray && ShowInTray(notification.Summary, lines.join(QLatin1Char('\n')),
                                                notification.Urgent);
    if (!shown) {
        NotShown(notification);
        return;
    }
    // The icon shows one message at a time: the one before is gone.
    const std::string replaced = std::exchange(FShownKey, notification.Key);
    if (!replaced.empty() && OnClosed) OnClosed(replaced);
    if (notification.Done) notification.Done(true);
}

void TNewOffersNotice::NotShown(const TNotification& notification) {
    if (notification.Done) notification.Done(false);
    if (!notification.Key.empty() && OnClosed) OnClosed(notification.Key);
}

void TNewOffersNotice::TrayMessageClicked() {
    const std::string key = std::exchange(FShownKey, std::string());
    if (key.empty()) return;
    if (OnActivated) OnActivated(key, DefaultAction);
    if (OnClosed) OnClosed(key);
}
