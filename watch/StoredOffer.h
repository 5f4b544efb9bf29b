#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "search/TicketListing.h"

// A listing as the store of offers seen holds it for one watch.
struct TStoredOffer {
    TTicketListing Listing;
    QDateTime FirstSeen;
    QDateTime LastSeen;
    // When a refresh first found the listing no longer on the site's page;
    // invalid while it is on the page.
    QDateTime GoneSince;

    bool IsGone() const { return GoneSince.isValid(); }
};

// What the store holds for one watch, which its search text names.
struct TStoredWatch {
    QString Text;
    QDateTime LastRefreshed;  // invalid before its first recorded refresh
    std::vector<TStoredOffer> Offers;
};
