/*
 * Turns each piece of news into one desktop notification and the user's answer into a signal. Tell
 * files a target under a fresh key and shows the notice with that key; the notice's callbacks
 * bring the key back, to look the target up in Taken or to drop it once closed.
 */
#include "alerts/DesktopAlert.h"

#include "alerts/AlertSettings.h"
#include "alerts/NewOffersMessage.h"
#include "alerts/NewOffersNotice.h"
#include "alerts/QuietHours.h"
#include "watch/TicketSearch.h"

TDesktopAlert::TDesktopAlert(TQuietHours& Quiet, const TAlertSettings& Settings,
                             TNewOffersNotice* Notice, QObject* parent)
    : QObject(parent), FSettings(Settings), FNotice(Notice) {
    connect(&Quiet, &TQuietHours::Tell, this, &TDesktopAlert::Tell);
    FNotice->OnActivated = [this](const std::string& key, const QString& action) {
        Taken(key, action);
    };
    FNotice->OnClosed = [this](const std::string& key) { FTargets.erase(key); };
}

void TDesktopAlert::Tell(const TAlertNews& News) {
    const TPushMessage& message = News.Message;
    if (message.Count == 0) return;
    const std::string key = std::to_string(++FSent);
    const bool oneOffer = message.Count == 1;
    // Filed before Show, so that a callback for this key finds its entry.
    FTargets[key] = {News.Watch, News.FirstUrl, oneOffer};
    FNotice->SetUrgent(FSettings.Urgent());
    FNotice->Show(message.Summary, message.Titles,
                  oneOffer ? TNewOffersNotice::TAction::Open : TNewOffersNotice::TAction::View,
                  key);
}

void TDesktopAlert::Taken(const std::string& Key, const QString& Action) {
    const auto target = FTargets.find(Key);
    if (target == FTargets.end()) return;
    const TTarget& to = target->second;
    if (Action == TNewOffersNotice::OpenAction) {
        if (to.OneOffer) emit OfferOpened(to.Url);
    } else if (Action == TNewOffersNotice::DefaultAction ||
               Action == TNewOffersNotice::ViewAction) {
        // The QPointer is null once the watch is destroyed, and then nothing is emitted; opening a
        // single offer needs only its address.
        if (to.Watch) emit OfferChosen(to.Watch, to.Url);
    }
}
