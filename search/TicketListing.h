#pragma once

#include <QString>
#include <array>

#include "search/TickData.h"

// One listing on its way from the page to the list, in three forms:
// TTicketRow (TicketPage.h) is what the page's pattern captures, six columns
// in code page 936 as the site wrote them; ListingOf turns it into a
// TTicketListing, the five cells the list shows (title, train number,
// carriage type, departure date, update time) in Unicode, plus the TTickData
// record the row keeps: the listing's own address, still code page 936, as
// opening it needs. The sample site's TSampleListing is not part of this
// chain: it is an offer the site writes into its pages, which the program
// then reads back as TTicketRow.
struct TTicketListing {
    static constexpr int ColumnCount = 5;
    std::array<QString, ColumnCount> Cells;
    TTickData Data;
};
