// The listings of a decoded result page.
#include "search/TicketPage.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/Cp936.h"
#include "platform/TextPattern.h"
#include "search/SearchChannel.h"
#include "search/SearchThread.h"
#include "search/Utf8Page.h"

// Verbatim as the site's pages have always been matched: 147 characters,
// seven groups (1-4 clickTicket's arguments, 5 href, 6 title, 7 update time).
const char TicketPattern[] =
    R"PAT(clickTicket\('(.*?)', '(.*?)', '(.*?)', '(.*?)'\);\" href\=\"(.*?)\" title\=\"(.*?)" target\=\"_blank\">.*?\<\/a>.*?\<li class\=\"\"\>(.*?)\<\/li\>)PAT";

void ExtractTicketRows(const std::string& text, const std::function<bool(TTicketRow&&)>& onRow) {
    TTicketRowReader().Read(text, true, onRow);
}

TTicketRowReader::TTicketRowReader() : FPattern(std::make_unique<TTextPattern>(TicketPattern)) {}

TTicketRowReader::~TTicketRowReader() = default;

bool TTicketRowReader::Read(std::string_view text, bool whole,
                            const std::function<bool(TTicketRow&&)>& onRow) {
    // A match in part of the text may not be the match in the whole of it,
    // unless the pattern is one whose matches hold as the text grows.
    if (!whole && !FPattern->PrefixMatchesAreFinal()) return true;
    TTextPattern& engine = *FPattern;
    bool found = engine.ExecNextIn(text);
    while (found) {
        TTicketRow row{std::string(engine.Match(6)), std::string(engine.Match(1)),
                       std::string(engine.Match(2)), std::string(engine.Match(3)),
                       std::string(engine.Match(7)), std::string(engine.Match(4))};
        if (!onRow(std::move(row))) return false;
        found = engine.ExecNext();
    }
    return true;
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
constexpr size_t kMostRows = 2 * kLargestBatch;

}  // namespace

namespace {

using TRowSink = std::function<bool(TTicketRow&&)>;

// Hands the rows Extract finds to the channel's report in batches.
void ParseRows(TSearchChannel& Channel, std::uint64_t Search,
               const std::function<void(const TRowSink&)>& Extract) {
    // Batches are posted without waiting for the UI thread, one at a time:
    // the next goes once the list has taken the last, and grows meanwhile.
    // The UI thread thus finds its queue empty between batches and paints
    // the rows it has (Qt posts paints behind every other event). Once the
    // report turns a batch away, the worker sees it here and hands over no more.
    struct TInFlight {
        std::atomic<bool> Unwanted = false;
        std::atomic<bool> Taken = true;  // the list has taken the last batch
    };
    auto state = std::make_shared<TInFlight>();
    std::vector<TTicketListing> batch;
    size_t batchSize = kFirstBatch;
    TRepeatedTexts repeated;
    const auto handOver = [&] {
        state->Taken = false;
        const bool open =
            !state->Unwanted && Channel.PostToUi([state, Search, rows = std::move(batch)](
                                                     ISearchReport& report) mutable {
                if (!report.AddTicketRows(Search, std::move(rows))) state->Unwanted = true;
                state->Taken = true;
            });
        batch = {};
        batchSize = std::min(batchSize * 2, kLargestBatch);
        return open && !state->Unwanted;
    };
    bool wanted = true;
    Extract([&](TTicketRow&& row) {
        if (batch.empty()) batch.reserve(batchSize);
        batch.push_back(ListingOf(std::move(row), &repeated));
        // A list that is slow to take them still gets no batch it would
        // take long to insert.
        if ((batch.size() >= batchSize && state->Taken) || batch.size() >= kMostRows)
            wanted = handOver();
        return wanted;
    });
    NoteSearchPhase(TSearchPhase::Extracted);
    if (wanted && !batch.empty()) handOver();
}

// The first piece of a page to decode: a few hundred listings. Each piece
// after is twice the one before, so a page that holds no listing is searched
// over again no more than about twice its length in all.
constexpr size_t kFirstPiece = 64 * 1024;

}  // namespace

void ParseTicketPage(TSearchChannel& Channel, const std::string& Text, std::uint64_t Search) {
    ParseRows(Channel, Search, [&](const TRowSink& onRow) { ExtractTicketRows(Text, onRow); });
}

void ParseRawTicketPage(TSearchChannel& Channel, std::string_view Raw, std::uint64_t Search) {
    ParseRows(Channel, Search, [&](const TRowSink& onRow) {
        TUtf8PageDecoder decoder(Raw);
        std::string text;
        text.reserve(Raw.size());
        TTicketRowReader reader;
        for (size_t piece = kFirstPiece; !decoder.Done(); piece *= 2) {
            decoder.DecodeMore(text, piece);
            if (decoder.Done()) NoteSearchPhase(TSearchPhase::Decoded);
            if (!reader.Read(text, decoder.Done(), onRow)) return;
        }
    });
}
