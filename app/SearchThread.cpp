// What a search does off the UI thread.
#include "PelmoMain.h"
#include "SearchChannel.h"
#include "SearchRequest.h"

namespace {

// Rows go to the list in batches, so a long page fills it without one
// round trip to the UI thread per listing.
constexpr size_t kRowsPerBatch = 200;

}  // namespace

// Hands the rows to the window in batches: 450 rows go over as 200, 200 and 50. A handover fails
// once the window has closed or a newer search is the latest, and that tells the extraction to
// stop; Search 0 skips the check for a newer one.
void ParseTicketPage(TSearchChannel& Form, const std::string& Text, std::uint64_t Search) {
    std::vector<TTicketRow> batch;
    auto handOver = [&] {
        bool current = false;
        const bool open = Form.RunOnUi([&](TForm_Tickets& form) {
            current = Search == 0 || form.LatestSearch() == Search;
            if (current) form.AppendTicketRows(std::move(batch));
        });
        // If the effect did not take the rows they are still here, and a moved-from vector has no
        // promised content, so the batch is emptied either way.
        batch.clear();
        return open && current;
    };
    bool open = true;
    ExtractTicketRows(Text, [&](TTicketRow&& row) {
        batch.push_back(std::move(row));
        if (batch.size() >= kRowsPerBatch) open = handOver();
        return open;
    });
    if (open && !batch.empty()) handOver();
}

void SearchThreadProc(std::shared_ptr<TSearchChannel> Form, std::uint64_t Search) {
    std::lock_guard hold(Form->SearchLock);
    Form->RunOnUi([](TForm_Tickets& form) { form.Btn_Refresh->setEnabled(false); });
    Form->RunOnUi([](TForm_Tickets& form) { form.SetStatusText(0, QStringLiteral("更新中...")); });

    std::string address;
    // Read on the UI thread like everything else of the window; once that has closed, the address
    // stays empty and nothing is fetched.
    Form->RunOnUi([&](TForm_Tickets& form) { address = form.FSearchUrl; });
    const THttpGetResult result = address.empty()
        ? THttpGetResult{}
        : HttpGet(SearchRequestUrl(address), SearchHttpOptions(), &Form->Fetch);

    if (result.Ok()) {
        const std::string raw(result.Body.constData(), static_cast<size_t>(result.Body.size()));
        ParseTicketPage(*Form, DecodeUtf8Page(raw), Search);
    }

    const QString done = SearchDoneText(result);
    Form->RunOnUi([&](TForm_Tickets& form) { form.SetStatusText(0, done); });
    Form->RunOnUi([](TForm_Tickets& form) { form.Btn_Refresh->setEnabled(true); });
}
