#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <string>
#include <utility>

class TAlertSettings;
class TNewOffersNotice;
class TTicketSearch;
class TWatchService;
struct TNewOffers;

// Tells the desktop of each refresh's new offers: one notification (urgent
// if the settings say so) whose action leads to the first of them.
class TDesktopAlert : public QObject {
    Q_OBJECT

public:
    TDesktopAlert(TWatchService& Service, const TAlertSettings& Settings, TNewOffersNotice* Notice,
                  QObject* parent = nullptr);

    // How many notifications are out, each leading to its listing.
    std::size_t NotificationsOut() const { return FTargets.size(); }

signals:
    // The user took a notification's action: the watch and the listing's address.
    void OfferChosen(TTicketSearch* Watch, const std::string& Url);

private:
    void Tell(const TNewOffers& Found);

    const TAlertSettings& FSettings;
    TNewOffersNotice* FNotice;
    // What each notification out leads to: its watch and the first new listing.
    std::map<std::string, std::pair<QPointer<TTicketSearch>, std::string>> FTargets;
    std::uint64_t FSent = 0;
};
