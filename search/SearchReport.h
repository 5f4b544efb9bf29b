#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/HttpTypes.h"
#include "search/TicketListing.h"

// What a running search tells whoever shows it (a search session; a test):
// outcomes only, which the report turns into what the user sees. Every call
// comes on the UI thread, in the order the search makes it; searches are
// numbered by whoever starts them.
// What a search fetches, as it stands when its turn comes: the address, and
// for a refresh the validators of the page as last fetched, so the site may
// answer that nothing changed.
struct TSearchStart {
    std::string Address;  // nothing is fetched for an empty one
    QByteArray IfNoneMatch;
    QByteArray IfModifiedSince;
};

class ISearchReport {
public:
    // The search has its turn (it holds the search lock).
    virtual TSearchStart SearchStarted(std::uint64_t Search) = 0;
    // Listings of the page, in page order, a batch at a time. False when the
    // rows are no longer wanted (a newer search has emptied the list): the
    // search then hands over no more.
    virtual bool AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) = 0;
    // The search is over; Result holds how the fetch went (its body let go;
    // NotModified when the site said the page is as it was: no rows came).
    // Once this has run, the search needs the UI thread no more.
    virtual void SearchEnded(std::uint64_t Search, const THttpGetResult& Result) = 0;

protected:
    ~ISearchReport() = default;
};
