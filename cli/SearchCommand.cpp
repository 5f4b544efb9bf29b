/*
 * Drives one TTicketSearch to its end in a local event loop, then writes its rows out as one
 * formatted block. The result is read only after the workers have finished.
 */
#include "cli/SearchCommand.h"

#include <QEventLoop>
#include <memory>
#include <mutex>
#include <vector>

#include "search/SearchWorkers.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"

int RunSearchCommand(const std::string& siteRoot, const QString& text, TListingFormat format,
                     std::FILE* out, std::FILE* err) {
    // The same session the window searches by hand with, shown to no one.
    QEventLoop loop;
    TTicketSearch session(siteRoot, std::make_shared<std::mutex>());
    QObject::connect(&session, &TTicketSearch::Ended, &loop, &QEventLoop::quit);
    session.Search(text);
    // Without a running search the loop must not be entered, as no Ended signal might come to quit
    // it.
    const bool started = session.IsRunning();  // no thread: that search does not happen
    if (started) loop.exec();
    SearchWorkers::WaitForAll(QDeadlineTimer::Forever);

    if (!started || session.LastSearchFailed()) {
        // A search that never started takes its message from a default THttpGetResult instead of
        // the session's status.
        const QString status = started ? session.Status() : SearchDoneText(THttpGetResult{});
        std::fprintf(err, "%s\n", status.toUtf8().constData());
        return 1;
    }
    std::vector<TTicketListing> rows;
    for (int row = 0; row < session.Rows()->rowCount(); ++row)
        rows.push_back(session.Rows()->Listing(row));
    const QByteArray listings = FormatListings(rows, format);
    // Output is buffered, so a full disk may show only at the flush; both steps decide the exit
    // status.
    if (std::fwrite(listings.constData(), 1, static_cast<size_t>(listings.size()), out) !=
            static_cast<size_t>(listings.size()) ||
        std::fflush(out) != 0) {
        std::fputs("PelmoSearch: cannot write the listings\n", err);
        return 1;
    }
    return 0;
}
