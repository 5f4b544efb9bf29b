#pragma once

#include "HttpPolicy.h"
#include "TickData.h"

#include <cstdint>
#include <string>
#include <vector>

// What a running search tells whoever shows it (a search session; a test):
// outcomes only, which the report turns into what the user sees. Every call
// comes on the UI thread, in the order the search makes it; searches are
// numbered by whoever starts them.
class ISearchReport {
public:
    // The search has its turn (it holds the search lock). Returns the address
    // to fetch as it stands now; nothing is fetched for an empty one.
    virtual std::string SearchStarted(std::uint64_t Search) = 0;
    // Listings of the page, in page order, a batch at a time. False when the
    // rows are no longer wanted (a newer search has emptied the list): the
    // search then hands over no more.
    virtual bool AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) = 0;
    // The search is over; Result holds how the fetch went (its body let go).
    // Once this has run, the search needs the UI thread no more.
    virtual void SearchEnded(std::uint64_t Search, const THttpGetResult& Result) = 0;

protected:
    ~ISearchReport() = default;
};
