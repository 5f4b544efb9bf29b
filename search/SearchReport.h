#pragma once

#include "HttpPolicy.h"
#include "TickData.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// What a running search tells whoever shows it (the window; a test), and the
// one thing it asks of it. Every call comes on the UI thread, in the order the
// search makes it; searches are numbered by whoever starts them.
class ISearchReport {
public:
    // The address to fetch, as it stands when the search asks for it.
    virtual std::string SearchUrl() = 0;
    // Whether a new search may be asked for by the button.
    virtual void SetSearchEnabled(bool Enabled) = 0;
    virtual void SetSearchStatus(const QString& Text) = 0;
    // Listings of the page, in page order, a batch at a time. False when the
    // rows are no longer wanted (a newer search has emptied the list): the
    // search then hands over no more.
    virtual bool AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) = 0;
    // The search is over; Result holds how the fetch went (its body let go).
    // After a refresh that got its page, the final status is the report's to
    // write: only it knows what was new.
    virtual void SearchEnded(std::uint64_t Search, const THttpGetResult& Result) = 0;

protected:
    ~ISearchReport() = default;
};
