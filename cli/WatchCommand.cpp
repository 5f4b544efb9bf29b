#include "cli/WatchCommand.h"

#include <QEventLoop>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/LeaveWhenSearchesEnd.h"
#include "cli/ListingFormats.h"
#include "cli/StopSignals.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/WatchList.h"

namespace {

// Test hook, not for users: PELMO_TEST_INTERVAL_MS puts the rounds that many
// milliseconds apart, so that a test sees refreshes without waiting minutes.
std::chrono::milliseconds roundInterval(std::chrono::minutes given) {
    const int testMs = qEnvironmentVariableIntValue("PELMO_TEST_INTERVAL_MS");
    if (testMs > 0) return std::chrono::milliseconds(testMs);
    return given;
}

bool writeLines(std::FILE* out, const QByteArray& lines) {
    return std::fwrite(lines.constData(), 1, static_cast<size_t>(lines.size()), out) ==
               static_cast<size_t>(lines.size()) &&
           std::fflush(out) == 0;
}

// Prints what one watch finds to out and its failures to err; ends loop with
// 1 when out cannot be written.
void report(TTicketSearch* watch, QEventLoop& loop, std::FILE* out, std::FILE* err) {
    // Until a search of the watch has got its page there is nothing to tell
    // new offers from: the first page it gets is what is known, not news.
    auto known = std::make_shared<bool>(false);
    QObject::connect(watch, &TTicketSearch::NewOffers, &loop,
                     [watch, known, &loop, out, err](const std::vector<int>& rows) {
                         if (!*known) return;
                         QByteArray lines;
                         for (int row : rows)
                             lines += FormatListingLine(watch->Rows()->Listing(row), watch->Text());
                         if (writeLines(out, lines)) return;
                         std::fputs("PelmoSearch: cannot write the offers\n", err);
                         loop.exit(1);
                     });
    QObject::connect(watch, &TTicketSearch::Ended, &loop, [watch, known, err] {
        if (!watch->LastSearchFailed()) {
            *known = true;
            return;
        }
        std::fprintf(err, "%s: %s\n", watch->Text().toUtf8().constData(),
                     watch->Status().toUtf8().constData());
        std::fflush(err);
    });
}

}  // namespace

int RunWatchCommand(const std::string& siteRoot, const QStringList& texts,
                    std::chrono::minutes interval, std::FILE* out, std::FILE* err) {
    QEventLoop loop;
    const TStopSignals stop;
    QObject::connect(&stop, &TStopSignals::Received, &loop, [&loop] { loop.exit(0); });
    auto watches = std::make_unique<TWatchList>();
    const std::chrono::milliseconds every = roundInterval(interval);
    watches->SetInterval(every);
    if (every < TWatchList::MinRequestGap) watches->SetMinRequestGap(every);  // the test hook only
    // One at a time, as the window's searches.
    const auto searchLock = std::make_shared<std::mutex>();
    for (const QString& text : texts) {
        auto* watch = new TTicketSearch(siteRoot, searchLock);
        report(watch, loop, out, err);
        watch->Search(text);
        watches->Add(watch);
    }
    watches->Replan();
    const int exitCode = loop.exec();
    // Destroying the watches aborts their fetches under way.
    watches.reset();
    return LeaveWhenSearchesEnd(exitCode);
}
