#pragma once

#include <string>
#include <vector>

#include "alerts/PhonePush.h"

class TTicketSearch;
struct TNewOffers;

// What every channel says of one refresh's new offers, built here only: the
// summary, the first titles (each on one line) as the body, and each offer.
TPushMessage NewOffersMessage(const TNewOffers& Found);

// One piece of news for every alert: what it says, and where the desktop's
// notification leads (the watch, and its first new listing).
struct TAlertNews {
    TPushMessage Message;
    TTicketSearch* Watch = nullptr;  // none when the watch is gone
    std::string FirstUrl;
};

// A refresh's new offers, as told when they come.
TAlertNews NewOffersNews(const TNewOffers& Found);
// What the refreshes of the quiet hours found, told once they end: the
// summary "免打扰期间新增N条", one line per watch with its count, every offer;
// it leads to the first watch that is still there.
TAlertNews HeldOffersNews(const std::vector<TNewOffers>& Held);
