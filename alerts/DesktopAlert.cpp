#include "alerts/DesktopAlert.h"

#include "alerts/AlertSettings.h"
#include "alerts/NewOffersMessage.h"
#include "alerts/NewOffersNotice.h"
#include "watch/TicketSearch.h"
#include "watch/WatchService.h"

TDesktopAlert::TDesktopAlert(TWatchService& Service, const TAlertSettings& Settings,
                             TNewOffersNotice* Notice, QObject* parent)
    : QObject(parent), FSettings(Settings), FNotice(Notice) {
    connect(&Service, &TWatchService::NewOffers, this, &TDesktopAlert::Tell);
    FNotice->OnActivated = [this](const std::string& key) {
        const auto target = FTargets.find(key);
        if (target != FTargets.end() && target->second.first)
            emit OfferChosen(target->second.first, target->second.second);
    };
    FNotice->OnClosed = [this](const std::string& key) { FTargets.erase(key); };
}

void TDesktopAlert::Tell(const TNewOffers& Found) {
    if (Found.Offers.empty()) return;
    const TPushMessage message = NewOffersMessage(Found);
    const std::string key = std::to_string(++FSent);
    FTargets[key] = {Found.Watch, Found.Offers.front().Data.Url};
    FNotice->SetUrgent(FSettings.Urgent());
    FNotice->Show(message.Count, message.WatchText, message.Titles, key);
}
