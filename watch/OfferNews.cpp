#include "OfferNews.h"

#include <QHash>
#include <QSet>
#include <string>
#include <unordered_set>

namespace {

// The cells that make two listings the same offer: all but the update time.
struct TOfferKey {
    QString Title, Train, Carriage, Departure;

    explicit TOfferKey(const TTicketListing& Listing)
        : Title(Listing.Cells[0]),
          Train(Listing.Cells[1]),
          Carriage(Listing.Cells[2]),
          Departure(Listing.Cells[3]) {}
    bool operator==(const TOfferKey&) const = default;
};

size_t qHash(const TOfferKey& Key, size_t Seed = 0) {
    return qHashMulti(Seed, Key.Title, Key.Train, Key.Carriage, Key.Departure);
}

}  // namespace

std::vector<TOfferNews> ClassifyOffers(const std::vector<TStoredOffer>& Known,
                                       const std::vector<TTicketListing>& Page,
                                       const QDateTime& Now) {
    const QDateTime recentSince = Now.addSecs(-std::chrono::seconds(RepostWindow).count());
    std::unordered_set<std::string> seenUrls;
    QSet<TOfferKey> recentOffers;
    seenUrls.reserve(Known.size() + Page.size());
    for (const TStoredOffer& offer : Known) {
        seenUrls.insert(offer.Listing.Data.Url);
        if (offer.LastSeen >= recentSince) recentOffers.insert(TOfferKey(offer.Listing));
    }

    std::vector<TOfferNews> news;
    news.reserve(Page.size());
    for (const TTicketListing& listing : Page) {
        if (!seenUrls.insert(listing.Data.Url).second) {
            news.push_back(TOfferNews::Known);
        } else if (recentOffers.contains(TOfferKey(listing))) {
            news.push_back(TOfferNews::Reposted);
        } else {
            news.push_back(TOfferNews::New);
        }
    }
    return news;
}
