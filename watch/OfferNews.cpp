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

TPageNews JudgePage(std::vector<TStoredOffer> Known, const std::vector<TTicketListing>& Page,
                    const QDateTime& Now, bool Baseline) {
    TPageNews judged;
    judged.News = Baseline ? std::vector<TOfferNews>(Page.size(), TOfferNews::Known)
                           : ClassifyOffers(Known, Page, Now);
    // Views into Known's listings: room is made first, so none moves.
    Known.reserve(Known.size() + Page.size());
    std::unordered_map<std::string_view, size_t> known;
    known.reserve(Known.size() + Page.size());
    for (size_t i = 0; i < Known.size(); ++i) known.emplace(Known[i].Listing.Data.Url, i);
    for (size_t i = 0; i < Page.size(); ++i) {
        const auto at =
            judged.News[i] == TOfferNews::Known ? known.find(Page[i].Data.Url) : known.end();
        if (at != known.end()) {
            Known[at->second].Listing = Page[i];
            Known[at->second].LastSeen = Now;
            continue;
        }
        Known.push_back({Page[i], Now, Now, QDateTime()});
        known.emplace(Known.back().Listing.Data.Url, Known.size() - 1);
    }
    // What has not been seen for the re-post window has no say any more.
    const QDateTime since = Now.addSecs(-std::chrono::seconds(RepostWindow).count());
    std::erase_if(Known, [&](const TStoredOffer& offer) { return offer.LastSeen < since; });
    judged.Known = std::move(Known);
    return judged;
}
