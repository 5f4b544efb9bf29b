#pragma once

// A search report of a test's own, in place of the window: it keeps what a
// search tells it, and hands out the address it is given.
#include <QStringList>
#include <memory>

#include "search/SearchChannel.h"
#include "search/SearchReport.h"

class TRecordingReport : public ISearchReport {
public:
    TRecordingReport() : Channel(std::make_shared<TSearchChannel>(this)) {}
    ~TRecordingReport() { Channel->Close(); }

    TSearchStart SearchStarted(std::uint64_t Search) override {
        Effects << QStringLiteral("started %1").arg(Search);
        return {Url, {}, {}};
    }
    bool AddTicketRows(std::uint64_t Search, std::vector<TTicketListing>&& Rows) override {
        Effects << QStringLiteral("rows %1").arg(Rows.size());
        if (Search != Wanted) return false;
        for (TTicketListing& row : Rows) this->Rows.push_back(std::move(row));
        return true;
    }
    void SearchEnded(std::uint64_t Search, const THttpGetResult& Result) override {
        Effects << QStringLiteral("ended %1 %2")
                       .arg(Search)
                       .arg(Result.Ok() ? QStringLiteral("ok") : QStringLiteral("failed"));
    }

    std::string Url;
    std::uint64_t Wanted = 0;  // the search whose rows are taken
    QStringList Effects;
    std::vector<TTicketListing> Rows;
    std::shared_ptr<TSearchChannel> Channel;
};
