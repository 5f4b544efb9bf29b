#pragma once

// A window watching T25, to whose site T25 offers come.
#include "WatchedWindowHarness.h"

struct TWatchedT25 : TWatchedWindowHarness {
    TWatchedT25() : TWatchedWindowHarness(QStringLiteral("T25")) {}
    TSampleListing AddT25(const std::string& title = std::string()) {
        TSampleListing listing;
        listing.Train = "T25";
        listing.From = "北京";
        listing.To = "上海";
        listing.Title = title;
        return H.Site.AddListing(listing);
    }
};
