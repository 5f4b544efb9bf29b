#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/HttpGet.h"
#include "search/SearchReport.h"

// How search workers reach whoever shows them. An effect runs on the UI
// thread, in the order the worker asks for it; the worker waits until it has
// run, or only posts it and goes on. Once closed, effects are dropped,
// waiting workers are released and the running fetch is aborted, so no worker
// ever touches a freed report. The channel is shared by its report and its
// workers and lives as long as the last of them.
class TSearchChannel : public std::enable_shared_from_this<TSearchChannel> {
public:
    // Channels given the same lock run their searches one at a time.
    explicit TSearchChannel(ISearchReport* report, std::shared_ptr<std::mutex> searchLock =
                                                       std::make_shared<std::mutex>());

    // Runs effect on the UI thread; false, without running it, once the
    // channel has closed. Called from the UI thread it runs at once.
    bool RunOnUi(const std::function<void(ISearchReport&)>& effect);
    // Posts effect to run on the UI thread after those asked for before it,
    // without waiting for it; false once the channel has closed. Called from
    // the UI thread it runs at once.
    bool PostToUi(std::function<void(ISearchReport&)> effect);

    // UI thread, when whoever shows the searches goes away.
    void Close();
    bool IsClosed() const;

    // What the fetch of every later search works under.
    void SetHttpOptions(const THttpGetOptions& options);
    THttpGetOptions HttpOptions() const;

    // Serialises the searches: a worker holds it for its whole run.
    std::mutex& SearchLock() const { return *FSearchLock; }
    // Lets Close() abort the fetch of this channel's running worker.
    THttpCancel Fetch;

private:
    // On the UI thread, runs effect at once and says whether it ran; elsewhere nullopt.
    std::optional<bool> RunHereOnUi(const std::function<void(ISearchReport&)>& effect);

    ISearchReport* const FReport;
    const std::shared_ptr<std::mutex> FSearchLock;  // only used on the UI thread while open
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    bool FClosed = false;
    THttpGetOptions FHttpOptions;
};
