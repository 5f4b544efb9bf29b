// What the desktop's notifications and Windows' tray messages share: what is
// asked for, and a notification that could not be shown.
#include "alerts/NewOffersNotice.h"

void TNewOffersNotice::Show(const QString& Summary, const QStringList& Lines, TAction Action,
                            const std::string& Key) {
    Send({Summary, Lines, FUrgent, Action, Key, {}});
}

void TNewOffersNotice::ShowMessage(const QString& Summary, const QString& Body, bool Urgent,
                                   std::function<void(bool Delivered)> Done) {
    Send({Summary, Body.split(QLatin1Char('\n')), Urgent, std::nullopt, std::string(),
          std::move(Done)});
}

void TNewOffersNotice::NotShown(const TNotification& notification) {
    if (notification.Done) notification.Done(false);
    if (!notification.Key.empty() && OnClosed) OnClosed(notification.Key);
}
