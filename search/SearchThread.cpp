// What a search does off the UI thread.
#include "SearchThread.h"

#include "FreedMemory.h"
#include "SearchChannel.h"
#include "SearchRequest.h"
#include "TicketPage.h"
#include "Utf8Page.h"

#include <vector>

namespace {

// Rows go over in large batches: one round trip to the UI thread each, and
// the list takes a batch with one insertion.
constexpr size_t kRowsPerBatch = 2000;

}  // namespace

void ParseTicketPage(TSearchChannel& Form, const std::string& Text, std::uint64_t Search) {
    std::vector<TTicketListing> batch;
    const auto handOver = [&] {
        bool wanted = false;
        const bool open =
            Form.RunOnUi([&](ISearchReport& report) { wanted = report.AddTicketRows(Search, std::move(batch)); });
        batch.clear();
        return open && wanted;
    };
    bool wanted = true;
    ExtractTicketRows(Text, [&](TTicketRow&& row) {
        batch.push_back(ListingOf(std::move(row)));
        if (batch.size() >= kRowsPerBatch) wanted = handOver();
        return wanted;
    });
    if (wanted && !batch.empty()) handOver();
}

void SearchThreadProc(std::shared_ptr<TSearchChannel> Form, std::uint64_t Search, TSearchKind Kind) {
    std::lock_guard hold(Form->SearchLock);
    Form->RunOnUi([](ISearchReport& report) { report.SetSearchEnabled(false); });
    Form->RunOnUi([Kind](ISearchReport& report) { report.SetSearchStatus(SearchBusyText(Kind)); });

    std::string address;
    Form->RunOnUi([&](ISearchReport& report) { address = report.SearchUrl(); });
    THttpGetResult result = address.empty() ? THttpGetResult{}
                                            : HttpGet(SearchRequestUrl(address), Form->HttpOptions(), &Form->Fetch);
    if (result.Ok()) {
        std::string text = DecodeUtf8Page(std::string_view(result.Body.constData(), static_cast<size_t>(result.Body.size())));
        result.Body = QByteArray();
        ParseTicketPage(*Form, text, Search);
    }
    result.Body = QByteArray();
    if (Kind == TSearchKind::Search || !result.Ok()) {
        const QString done = SearchDoneText(result, Kind);
        Form->RunOnUi([&](ISearchReport& report) { report.SetSearchStatus(done); });
    }
    // A big page leaves freed memory behind; the system gets it back now.
    ReleaseFreedMemory();
    // The button comes back as the search ends: once it is usable, the worker
    // needs the UI thread no more.
    Form->RunOnUi([&](ISearchReport& report) {
        report.SetSearchEnabled(true);
        report.SearchEnded(Search, result);
    });
}
