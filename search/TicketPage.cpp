// The listings of a decoded result page.
#include "TicketPage.h"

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

QString TRepeatedTexts::Of(std::string&& gbk) {
    // A text met before costs a look-up: no conversion, no new string.
    const auto [at, added] = FTexts.try_emplace(std::move(gbk));
    if (added) at->second = Cp936::ToUnicode(at->first);
    return at->second;
}

TTicketListing ListingOf(TTicketRow&& row, TRepeatedTexts* repeated) {
    const auto cell = [repeated](std::string& gbk) {
        return repeated ? repeated->Of(std::move(gbk)) : Cp936::ToUnicode(gbk);
    };
    return TTicketListing{{Cp936::ToUnicode(row.Title), cell(row.TrainNo), cell(row.CarriageType),
                           cell(row.DepartDate), cell(row.UpdateTime)},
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
    TRepeatedTexts repeated;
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
        batch.push_back(ListingOf(std::move(row), &repeated));
        if (batch.size() >= batchSize) wanted = handOver();
        return wanted;
    });
    NoteSearchPhase(TSearchPhase::Extracted);
    if (wanted && !batch.empty()) handOver();
}
