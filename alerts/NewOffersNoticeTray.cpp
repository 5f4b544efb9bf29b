/*
 * Passes notifications to the tray icon and remembers one key, FShownKey, which Send replaces and
 * a click takes out.
 */
#include <utility>

#include "alerts/NewOffersNotice.h"
#include "alerts/NoticeTexts.h"

TNewOffersNotice::TNewOffersNotice(QObject* parent) : QObject(parent) {}

void TNewOffersNotice::Send(TNotification notification) {
    QStringList lines;
    for (const QString& line : notification.Lines) lines << OneLine(line);
    const bool shown = ShowInTray && ShowInTray(notification.Summary, lines.join(QLatin1Char('\n')),
                                                notification.Urgent);
    // Nothing was replaced, so FShownKey stays and a click still belongs to the earlier message.
    if (!shown) {
        NotShown(notification);
        return;
    }
    // The icon shows one message at a time: the one before is gone.
    const std::string replaced = std::exchange(FShownKey, notification.Key);
    if (!replaced.empty() && OnClosed) OnClosed(replaced);
    if (notification.Done) notification.Done(true);
}

void TNewOffersNotice::TrayMessageClicked() {
    // Taken out before the callbacks run, so a second click finds no key. Activation goes first
    // because OnClosed ends the key.
    const std::string key = std::exchange(FShownKey, std::string());
    if (key.empty()) return;
    if (OnActivated) OnActivated(key, DefaultAction);
    if (OnClosed) OnClosed(key);
}
