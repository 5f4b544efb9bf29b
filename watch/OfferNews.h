#pragma once

#include <QDateTime>
#include <chrono>
#include <vector>

#include "watch/StoredOffer.h"

// What a listing of a fresh page is to the watch that fetched it.
enum class TOfferNews {
    Known,     // its address was seen before (whatever changed in its cells)
    Reposted,  // a new address for an offer the watch saw lately
    New,
};

// How far back a listing counts as the same offer when it comes again under
// a new address.
inline constexpr std::chrono::hours RepostWindow{48};

// One answer per listing of Page, in its order. A listing under an address
// not known before is Reposted when its title, train number, carriage type
// and departure date equal those of a listing of Known that is no longer on
// Page and was last seen no longer than RepostWindow before Now; each such
// listing of Known stands for one re-post. Beside its likes still on the page
// it is another seller's offer: New. An address met earlier on the same page
// is Known.
std::vector<TOfferNews> ClassifyOffers(const std::vector<TStoredOffer>& Known,
                                       const std::vector<TTicketListing>& Page,
                                       const QDateTime& Now);

// The same answers where the page has already been matched against what is
// known: OffPage holds the known offers whose addresses Page does not list,
// and KnownAt[i] says whether Page[i]'s address is known (none is, past its end).
std::vector<TOfferNews> ClassifyMatchedOffers(const std::vector<TStoredOffer>& OffPage,
                                              const std::vector<TTicketListing>& Page,
                                              const std::vector<bool>& KnownAt,
                                              const QDateTime& Now);

// The one step that tells what a refreshed page brings to a watch that knows
// Known (every offer it saw lately, an earlier run's too), at Now: each
// listing's news, and Known brought up to date with the page. A baseline page
// (the first of a watch nothing is known of) brings nothing new: all of it is
// Known. Pure: no clock, no store, no network.
struct TPageNews {
    std::vector<TOfferNews> News;
    std::vector<TStoredOffer> Known;
};
TPageNews JudgePage(std::vector<TStoredOffer> Known, const std::vector<TTicketListing>& Page,
                    const QDateTime& Now, bool Baseline = false);

// What recording a refresh answers: the news of each listing of the page, in
// its order, and whether the store kept the page.
struct TRecordedRefresh {
    std::vector<TOfferNews> News;
    bool Saved = false;
};
