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

namespace {

// The news of each listing of Page: ForEachLeft calls its argument with each
// known offer off the page, IsKnown(i) says whether Page[i]'s address is known.
template <class TForEachLeft, class TIsKnown>
std::vector<TOfferNews> Classify(const std::vector<TTicketListing>& Page, const QDateTime& Now,
                                 TForEachLeft ForEachLeft, TIsKnown IsKnown) {
    const qint64 recentSince =
        Now.toMSecsSinceEpoch() - std::chrono::milliseconds(RepostWindow).count();
    // How many offers of each kind seen lately have left the page: as many
    // new addresses of that kind are their re-posts.
    std::unordered_map<const TTicketListing*, int, TSameOffer, TSameOffer> leftOffers;
    ForEachLeft([&](const TStoredOffer& Offer) {
        if (Offer.LastSeen.toMSecsSinceEpoch() >= recentSince) ++leftOffers[&Offer.Listing];
    });
    // Views of the listings given: nothing is copied.
    std::unordered_set<std::string_view> newOnPage;
    std::vector<TOfferNews> news;
    news.reserve(Page.size());
    for (size_t i = 0; i < Page.size(); ++i) {
        if (IsKnown(i) || !newOnPage.insert(Page[i].Data.Url).second) {
            news.push_back(TOfferNews::Known);
            continue;
        }
        const auto left = leftOffers.find(&Page[i]);
        if (left != leftOffers.end() && left->second > 0) {
            --left->second;
            news.push_back(TOfferNews::Reposted);
        } else {
            news.push_back(TOfferNews::New);
        }
    }
    return news;
}

}  // namespace

std::vector<TOfferNews> ClassifyOffers(const std::vector<TStoredOffer>& Known,
                                       const std::vector<TTicketListing>& Page,
                                       const QDateTime& Now) {
    std::unordered_set<std::string_view> onPage;
    onPage.reserve(Page.size());
    for (const TTicketListing& listing : Page) onPage.insert(listing.Data.Url);
    std::unordered_set<std::string_view> knownUrls;
    knownUrls.reserve(Known.size());
    for (const TStoredOffer& offer : Known) knownUrls.insert(offer.Listing.Data.Url);
    return Classify(
        Page, Now,
        [&](const auto& Take) {
            for (const TStoredOffer& offer : Known)
                if (!onPage.contains(offer.Listing.Data.Url)) Take(offer);
        },
        [&](size_t I) { return knownUrls.contains(Page[I].Data.Url); });
}

std::vector<TOfferNews> ClassifyMatchedOffers(const std::vector<TStoredOffer>& OffPage,
                                              const std::vector<TTicketListing>& Page,
                                              const std::vector<bool>& KnownAt,
                                              const QDateTime& Now) {
    return Classify(
        Page, Now,
        [&](const auto& Take) {
            for (const TStoredOffer& offer : OffPage) Take(offer);
        },
        [&](size_t I) { return I < KnownAt.size() && KnownAt[I]; });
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
