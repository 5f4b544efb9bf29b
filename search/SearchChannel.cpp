/*
 * Carries calls from search workers to a report that lives on the UI thread. Both ways of sending
 * first try to run the effect on the spot, and otherwise queue it on the application's event loop.
 * FMutex guards the closed flag and the HTTP options, and FChanged wakes waiting workers when a
 * call has finished or the channel closes.
 */
#include "search/SearchChannel.h"

#include <QCoreApplication>
#include <QThread>

#include "search/SearchRequest.h"

TSearchChannel::TSearchChannel(ISearchReport* report, std::shared_ptr<std::mutex> searchLock)
    : FReport(report), FSearchLock(std::move(searchLock)), FHttpOptions(SearchHttpOptions()) {}

// Without an application there is no event loop to post to, so that case gives false rather than
// nullopt, and callers do not go on to post.
std::optional<bool> TSearchChannel::RunHereOnUi(const std::function<void(ISearchReport&)>& effect) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    if (QThread::currentThread() != app->thread()) return std::nullopt;
    if (IsClosed()) return false;
    effect(*FReport);
    return true;
}

bool TSearchChannel::RunOnUi(const std::function<void(ISearchReport&)>& effect) {
    if (const std::optional<bool> ran = RunHereOnUi(effect)) return *ran;
    QCoreApplication* app = QCoreApplication::instance();

    struct TCall {
        bool done = false;
        bool ran = false;
    };
    // Shared with the queued call, because Close() can let the worker return before that call has
    // run.
    auto call = std::make_shared<TCall>();
    std::unique_lock lock(FMutex);
    if (FClosed) return false;
    // Posted under the lock, so Close() cannot slip in between the check and
    // the post; the call itself checks again, since it may run after Close().
    QMetaObject::invokeMethod(
        app,
        [self = shared_from_this(), call, effect] {
            // An effect may refer to the waiting worker's stack, as those of SearchThreadProc do.
            // Once Close() has let the worker go, this check keeps the effect from touching it.
            const bool open = !self->IsClosed();
            if (open) effect(*self->FReport);
            // Locked only after the effect has run, so the effect may itself use the channel,
            // whose methods take this non-recursive mutex.
            std::lock_guard done(self->FMutex);
            call->done = true;
            call->ran = open;
            self->FChanged.notify_all();
        },
        Qt::QueuedConnection);
    // Waiting gives up FMutex, which the queued call needs in order to finish.
    FChanged.wait(lock, [&] { return call->done || FClosed; });
    return call->ran;
}

bool TSearchChannel::PostToUi(std::function<void(ISearchReport&)> effect) {
    if (const std::optional<bool> ran = RunHereOnUi(effect)) return *ran;
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard lock(FMutex);
    if (FClosed) return false;
    // Posted under the lock, as in RunOnUi: the queue keeps the order of both.
    QMetaObject::invokeMethod(
        app,
        [self = shared_from_this(), effect = std::move(effect)] {
            if (!self->IsClosed()) effect(*self->FReport);
        },
        Qt::QueuedConnection);
    return true;
}

void TSearchChannel::Close() {
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
        FChanged.notify_all();
    }
    // A worker inside HttpGet() is not waiting on FChanged, so the notification above cannot reach
    // it.
    Fetch.Cancel();
}

bool TSearchChannel::IsClosed() const {
    std::lock_guard lock(FMutex);
    return FClosed;
}

void TSearchChannel::SetHttpOptions(const THttpGetOptions& options) {
    std::lock_guard lock(FMutex);
    FHttpOptions = options;
}

THttpGetOptions TSearchChannel::HttpOptions() const {
    std::lock_guard lock(FMutex);
    return FHttpOptions;
}
