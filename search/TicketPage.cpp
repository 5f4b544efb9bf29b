// The listings of a decoded result page.
#include "TicketPage.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "Cp936.h"
#include "SearchChannel.h"
#include "SearchThread.h"
#include "TextPattern.h"

// Verbatim as the site's pages have always been matched: 147 characters,
// seven groups (1-4 clickTicket's arguments, 5 href, 6 title, 7 update time).
const char TicketPattern[] =
    R"PAT(clickTicket\('(.*?)', '(.*?)', '(.*?)', '(.*?)'\);\" href\=\"(.*?)\" title\=\"(.*?)" target\=\"_blank\">.*?\<\/a>.*?\<li class\=\"\"\>(.*?)\<\/li\>)PAT";

void ExtractTicketRows(const std::string& text, const std::function<bool(TTicketRow&&)>& onRow) {
    TTextPattern engine(TicketPattern);
    bool found = engine.Exec(text);
    while (found) {
        TTicketRow row{std::string(engine.Match(6)), std::string(engine.Match(1)),
                       std::string(engine.Match(2)), std::string(engine.Match(3)),
                       std::string(engine.Match(7)), std::string(engine.Match(4))};
        if (!onRow(std::move(row))) return;
        found = engine.ExecNext();
    }
}

TTicketListing ListingOf(TTicketRow&& row) {
    return TTicketListing{{Cp936::ToUnicode(row.Title), Cp936::ToUnicode(row.TrainNo),
                           Cp936::ToUnicode(row.CarriageType), Cp936::ToUnicode(row.DepartDate),
                           Cp936::ToUnicode(row.UpdateTime)},
                          TTickData{std::move(row.Url)}};
}

namespace {

// The first rows go over in a small batch, so the list shows some while the
// rest of the page is extracted; batches then grow, each taken by the list
// with one insertion. 5,000 listings make five batches.
constexpr size_t kFirstBatch = 250;
constexpr size_t kLargestBatch = 2000;

}  // namespace

void ParseTicketPage(TSearchChannel& Channel, const std::string& Text, std::uint64_t Search) {
    // Batches are posted without waiting for the UI thread; once the report
    // turns one away, the worker sees it here and hands over no more.
    auto unwanted = std::make_shared<std::atomic<bool>>(false);
    std::vector<TTicketListing> batch;
    size_t batchSize = kFirstBatch;
    // Train numbers, carriage types and dates repeat from listing to
    // listing: rows share one copy of each such text.
    QSet<QString> repeated;
    const auto handOver = [&] {
        const bool open =
            !*unwanted && Channel.PostToUi([unwanted, Search, rows = std::move(batch)](
                                               ISearchReport& report) mutable {
                if (!report.AddTicketRows(Search, std::move(rows))) *unwanted = true;
            });
        batch = {};
        batchSize = std::min(batchSize * 2, kLargestBatch);
        return open && !*unwanted;
    };
    bool wanted = true;
    ExtractTicketRows(Text, [&](TTicketRow&& row) {
        if (batch.empty()) batch.reserve(batchSize);
        TTicketListing& listing = batch.emplace_back(ListingOf(std::move(row)));
        for (size_t column = 1; column < listing.Cells.size(); ++column)
            listing.Cells[column] = *repeated.insert(listing.Cells[column]);
        if (batch.size() >= batchSize) wanted = handOver();
        return wanted;
    });
    NoteSearchPhase(TSearchPhase::Extracted);
    if (wanted && !batch.empty()) handOver();
}
