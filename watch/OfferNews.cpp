#include "watch/OfferNews.h"

#include <QHashFunctions>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// Listings that are the same offer: equal in all cells but the update time.
struct TSameOffer {
    size_t operator()(const TTicketListing* Listing) const {
        const auto& cells = Listing->Cells;
        return qHashMulti(0, cells[0], cells[1], cells[2], cells[3]);
    }
    bool operator()(const TTicketListing* A, const TTicketListing* B) const {
        return std::equal(A->Cells.begin(), A->Cells.begin() + 4, B->Cells.begin());
    }
};

}  // namespace

std::vector<TOfferNews> ClassifyOffers(const std::vector<TStoredOffer>& Known,
                                       const std::vector<TTicketListing>& Page,
                                       const QDateTime& Now) {
    const qint64 recentSince =
        Now.toMSecsSinceEpoch() - std::chrono::milliseconds(RepostWindow).count();
    // Views of the listings given: nothing is copied.
    std::unordered_set<std::string_view> onPage;
    onPage.reserve(Page.size());
    for (const TTicketListing& listing : Page) onPage.insert(listing.Data.Url);
    std::unordered_set<std::string_view> seenUrls;
    // How many offers of each kind seen lately have left the page: as many
    // new addresses of that kind are their re-posts.
    std::unordered_map<const TTicketListing*, int, TSameOffer, TSameOffer> leftOffers;
    seenUrls.reserve(Known.size() + Page.size());
    for (const TStoredOffer& offer : Known) {
        seenUrls.insert(offer.Listing.Data.Url);
        if (offer.LastSeen.toMSecsSinceEpoch() >= recentSince &&
            !onPage.contains(offer.Listing.Data.Url))
            ++leftOffers[&offer.Listing];
    }

    std::vector<TOfferNews> news;
    news.reserve(Page.size());
    for (const TTicketListing& listing : Page) {
        if (!seenUrls.insert(listing.Data.Url).second) {
            news.push_back(TOfferNews::Known);
            continue;
        }
        const auto left = leftOffers.find(&listing);
        if (left != leftOffers.end() && left->second > 0) {
            --left->second;
            news.push_back(TOfferNews::Reposted);
        } else {
            news.push_back(TOfferNews::New);
        }
    }
    return news;
}
