#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <string>

class TAlertSettings;
class TNewOffersNotice;
class TQuietHours;
class TTicketSearch;
struct TAlertNews;

// Tells the desktop of each refresh's new offers, as the quiet hours let it:
// one notification (urgent if the settings say so). Taken, it leads to the
// watch and its first new offer; with one new offer its action "打开" opens
// that offer's listing, with several its action "查看" shows the watch.
class TDesktopAlert : public QObject {
    Q_OBJECT

public:
    TDesktopAlert(TQuietHours& Quiet, const TAlertSettings& Settings, TNewOffersNotice* Notice,
                  QObject* parent = nullptr);

    // How many notifications are out, each leading to its listing.
    std::size_t NotificationsOut() const { return FTargets.size(); }

signals:
    // The user took a notification (or its "查看"): the watch and the first new listing's address.
    void OfferChosen(TTicketSearch* Watch, const std::string& Url);
    // The user took "打开" on a notification of one new offer: its listing's address.
    void OfferOpened(const std::string& Url);

private:
    struct TTarget {
        QPointer<TTicketSearch> Watch;
        std::string Url;  // the first new listing
        bool OneOffer = false;
    };
    void Tell(const TAlertNews& News);
    void Taken(const std::string& Key, const QString& Action);

    const TAlertSettings& FSettings;
    TNewOffersNotice* FNotice;
    std::map<std::string, TTarget> FTargets;  // what each notification out leads to
    std::uint64_t FSent = 0;
};
