// What a search does off the UI thread.
#include "SearchThread.h"

#include "Cp936.h"
#include "FreedMemory.h"
#include "SearchChannel.h"
#include "SearchRequest.h"
#include "TicketPage.h"
#include "Utf8Page.h"

#include <QThreadPool>
#include <QSet>

#include <mutex>
#include <vector>

namespace {

// Rows go over in large batches: one round trip to the UI thread each, and
// the list takes a batch with one insertion.
constexpr size_t kRowsPerBatch = 2000;

}  // namespace

void ParseTicketPage(TSearchChannel& Channel, const std::string& Text, std::uint64_t Search) {
    std::vector<TTicketListing> batch;
    // Train numbers, carriage types and dates repeat from listing to
    // listing: rows share one copy of each such text.
    QSet<QString> repeated;
    const auto handOver = [&] {
        bool wanted = false;
        const bool open =
            Channel.RunOnUi([&](ISearchReport& report) { wanted = report.AddTicketRows(Search, std::move(batch)); });
        batch.clear();
        return open && wanted;
    };
    bool wanted = true;
    ExtractTicketRows(Text, [&](TTicketRow&& row) {
        TTicketListing& listing = batch.emplace_back(ListingOf(std::move(row)));
        for (size_t column = 1; column < listing.Cells.size(); ++column)
            listing.Cells[column] = *repeated.insert(listing.Cells[column]);
        if (batch.size() >= kRowsPerBatch) wanted = handOver();
        return wanted;
    });
    if (wanted && !batch.empty()) handOver();
}

void SearchThreadProc(std::shared_ptr<TSearchChannel> Channel, std::uint64_t Search) {
    std::lock_guard hold(Channel->SearchLock());
    // The first effects, and the address as it stands, in one turn of the UI thread.
    TSearchStart start;
    Channel->RunOnUi([&](ISearchReport& report) { start = report.SearchStarted(Search); });
    THttpGetOptions options = Channel->HttpOptions();
    options.IfNoneMatch = start.IfNoneMatch;
    options.IfModifiedSince = start.IfModifiedSince;
    THttpGetResult result = start.Address.empty()
                                ? THttpGetResult{}
                                : HttpGet(SearchRequestUrl(start.Address), options, &Channel->Fetch);
    // A page the site says is unchanged is not read again.
    if (result.Ok() && !result.NotModified) {
        std::string text = DecodeUtf8Page(std::string_view(result.Body.constData(), static_cast<size_t>(result.Body.size())));
        result.Body = QByteArray();
        ParseTicketPage(*Channel, text, Search);
    }
    result.Body = QByteArray();
    // A big page leaves freed memory behind; the system gets it back now.
    ReleaseFreedMemory();
    // The last effects in one turn: once they have run, the worker needs the
    // UI thread no more.
    Channel->RunOnUi([&](ISearchReport& report) { report.SearchEnded(Search, result); });
}

void PrepareSearches() {
    // Once per process, on Qt's shared pool, which the application waits for
    // on its way out.
    static std::once_flag started;
    std::call_once(started, [] {
        QThreadPool::globalInstance()->start([] {
            Cp936::UnitForms();
            Cp936::ToUnicode("\x81\x40");
        });
    });
}
