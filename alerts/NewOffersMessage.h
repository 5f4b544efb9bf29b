#pragma once

#include "alerts/PhonePush.h"

struct TNewOffers;

// What every channel says of one refresh's new offers, built here only: the
// summary, the first titles (each on one line) as the body, and each offer.
TPushMessage NewOffersMessage(const TNewOffers& Found);
