/*
 * Runs one search without a window and prints its rows. A gathering report stands where a window
 * would be: rows and status collect in it, and its SearchEnded stops the event loop in which
 * RunSearchCommand waits for the worker. The rows are formatted and written only after that, and
 * the exit code is 1 when the search or the writing fails, otherwise 0.
 */
#include "SearchCommand.h"

#include "Cp936.h"
#include "SearchChannel.h"
#include "SearchReport.h"
#include "SearchRequest.h"
#include "SearchThread.h"
#include "SearchWorkers.h"

#include <QEventLoop>

#include <memory>
#include <vector>

namespace {

constexpr std::uint64_t kSearch = 1;

// Takes the place of the window: keeps every row and the last status, and
// ends the event loop when the search is over.
class TGatheringReport : public ISearchReport {
public:
    TGatheringReport(std::string address, QEventLoop& loop)
        : FAddress(std::move(address)), FLoop(loop) {}

    std::string SearchUrl() override { return FAddress; }
    void SetSearchEnabled(bool) override {}
    void SetSearchStatus(const QString& Text) override { Status = Text; }
    bool AddTicketRows(std::uint64_t, std::vector<TTicketListing>&& Rows) override {
        for (TTicketListing& row : Rows) this->Rows.push_back(std::move(row));
        return true;
    }
    void SearchEnded(std::uint64_t, const THttpGetResult& Result) override {
        Ok = Result.Ok();
        FLoop.quit();
    }

    QString Status;
    std::vector<TTicketListing> Rows;
    bool Ok = false;

private:
    const std::string FAddress;
    QEventLoop& FLoop;
};

}  // namespace

int RunSearchCommand(const std::string& siteRoot, const QString& text, TListingFormat format,
                     std::FILE* out, std::FILE* err) {
    QEventLoop loop;
    TGatheringReport report(SearchAddress(siteRoot, Cp936::FromUnicode(text)), loop);
    auto channel = std::make_shared<TSearchChannel>(&report);
    if (SearchWorkers::Start([channel] { SearchThreadProc(channel, kSearch); })) {
        loop.exec();
    } else {
        // No worker will quit the loop, so it is not entered; Ok stays false and the check below
        // prints this status.
        report.Status = SearchDoneText(THttpGetResult{});
    }
    // Closing comes first: it releases a worker still waiting for the UI thread, which the endless
    // wait below would otherwise keep blocked.
    channel->Close();
    SearchWorkers::WaitForAll(QDeadlineTimer::Forever);

    if (!report.Ok) {
        std::fprintf(err, "%s\n", report.Status.toUtf8().constData());
        return 1;
    }
    const QByteArray listings = FormatListings(report.Rows, format);
    // Output is buffered, so a full disk may show only at the flush.
    if (std::fwrite(listings.constData(), 1, static_cast<size_t>(listings.size()), out) !=
            static_cast<size_t>(listings.size()) ||
        std::fflush(out) != 0) {
        std::fputs("PelmoSearch: cannot write the listings\n", err);
        return 1;
    }
    return 0;
}
