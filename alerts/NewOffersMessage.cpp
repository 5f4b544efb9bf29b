/*
 * Builds the news the alerts pass on, either from one refresh or from several that were held back.
 * Both ways fill the same TPushMessage, with every offer in Offers and a short text in Titles and
 * Body, and both note a watch and a listing address to lead to.
 */
#include "alerts/NewOffersMessage.h"

#include <map>

#include "alerts/NoticeTexts.h"
#include "platform/Cp936.h"
#include "watch/WatchService.h"

namespace {

constexpr int kTitlesShown = 3;

TPushOffer pushOffer(const TTicketListing& listing) {
    return {listing.Cells[0], listing.Cells[1], listing.Cells[3],
            Cp936::ToUnicode(listing.Data.Url)};
}

}  // namespace

TPushMessage NewOffersMessage(const TNewOffers& Found) {
    TPushMessage message;
    message.Count = static_cast<int>(Found.Offers.size());
    message.Summary = NewOffersSummary(message.Count, Found.Text);
    message.WatchText = Found.Text;
    for (const TTicketListing& listing : Found.Offers) {
        message.Offers.push_back(pushOffer(listing));
        // Only the titles are capped: five offers give Count 5 and five Offers, but three Titles.
        if (message.Titles.size() < kTitlesShown) message.Titles << OneLine(listing.Cells[0]);
    }
    message.Body = message.Titles.join(QLatin1Char('\n'));
    return message;
}

TAlertNews NewOffersNews(const TNewOffers& Found) {
    TAlertNews news{NewOffersMessage(Found), Found.Watch, std::string()};
    if (!Found.Offers.empty()) news.FirstUrl = Found.Offers.front().Data.Url;
    return news;
}

TAlertNews HeldOffersNews(const std::vector<TNewOffers>& Held) {
    TAlertNews news;
    TPushMessage& message = news.Message;
    // Each watch's line in the order its first offers came.
    QStringList texts;
    // The map sorts by text, so texts keeps the order of arrival beside it. Refreshes with the
    // same text add up: 2 and then 3 offers make one line ending in ": 5条".
    std::map<QString, int> counts;
    for (const TNewOffers& found : Held) {
        if (found.Offers.empty()) continue;
        if (!counts.count(found.Text)) texts << found.Text;
        counts[found.Text] += static_cast<int>(found.Offers.size());
        message.Count += static_cast<int>(found.Offers.size());
        for (const TTicketListing& listing : found.Offers)
            message.Offers.push_back(pushOffer(listing));
        // Watch and FirstUrl are set together, from the first refresh whose watch still exists, so
        // the address belongs to that watch.
        if (!news.Watch && found.Watch) {
            news.Watch = found.Watch;
            news.FirstUrl = found.Offers.front().Data.Url;
        }
    }
    message.Summary = QuietHoursSummary(message.Count);
    for (const QString& text : texts)
        message.Titles << OneLine(text) + QStringLiteral(": %1条").arg(counts[text]);
    message.Body = message.Titles.join(QLatin1Char('\n'));
    message.WatchText = texts.join(QStringLiteral(", "));
    return news;
}
