// What a search does off the UI thread.
#include "search/SearchThread.h"

#include <atomic>
#include <mutex>

#include "platform/FreedMemory.h"
#include "search/SearchChannel.h"
#include "search/SearchRequest.h"
#include "search/TicketPage.h"

namespace {

std::atomic<void (*)(TSearchPhase)> phaseProbe = nullptr;

}  // namespace

void SetSearchPhaseProbe(void (*Probe)(TSearchPhase)) {
    phaseProbe = Probe;
}

void NoteSearchPhase(TSearchPhase Phase) {
    if (auto* probe = phaseProbe.load(std::memory_order_relaxed)) probe(Phase);
}

void SearchThreadProc(std::shared_ptr<TSearchChannel> Channel, std::uint64_t Search) {
    PrepareMemoryReturn();
    std::lock_guard hold(Channel->SearchLock());
    // The first effects, and the address as it stands, in one turn of the UI thread.
    TSearchStart start;
    Channel->RunOnUi([&](ISearchReport& report) { start = report.SearchStarted(Search); });
    THttpGetOptions options = Channel->HttpOptions();
    options.IfNoneMatch = start.IfNoneMatch;
    options.IfModifiedSince = start.IfModifiedSince;
    NoteSearchPhase(TSearchPhase::RequestSent);
    THttpGetResult result =
        start.Address.empty() ? THttpGetResult{}
                              : HttpGet(SearchRequestUrl(start.Address), options, &Channel->Fetch);
    // A page the site says is unchanged is not read again.
    if (result.Ok() && !result.NotModified) {
        NoteSearchPhase(TSearchPhase::PageRead);
        ParseRawTicketPage(
            *Channel,
            std::string_view(result.Body.constData(), static_cast<size_t>(result.Body.size())),
            Search);
    }
    result.Body = QByteArray();
    // The last effects in one turn: once they have run, the worker needs the
    // UI thread no more.
    Channel->RunOnUi([&](ISearchReport& report) { report.SearchEnded(Search, result); });
    // A big page leaves freed memory behind, on this thread and on the UI
    // thread once it has taken the rows in; the system gets it back now.
    ReleaseFreedMemory();
}
