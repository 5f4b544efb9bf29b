#include "alerts/NewOffersMessage.h"

#include "alerts/NoticeTexts.h"
#include "platform/Cp936.h"
#include "watch/WatchService.h"

namespace {
constexpr int kTitlesShown = 3;
}  // namespace

TPushMessage NewOffersMessage(const TNewOffers& Found) {
    TPushMessage message;
    message.Count = static_cast<int>(Found.Offers.size());
    message.Summary = NewOffersSummary(message.Count, Found.Text);
    message.WatchText = Found.Text;
    for (const TTicketListing& listing : Found.Offers) {
        message.Offers.push_back({listing.Cells[0], listing.Cells[1], listing.Cells[3],
                                  Cp936::ToUnicode(listing.Data.Url)});
        if (message.Titles.size() < kTitlesShown) message.Titles << OneLine(listing.Cells[0]);
    }
    message.Body = message.Titles.join(QLatin1Char('\n'));
    return message;
}
