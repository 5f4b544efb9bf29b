#include "platform/HttpGet.h"

#include <future>
#include <memory>

#include "platform/NetworkThread.h"

void THttpCancel::Cancel() {
    std::lock_guard lock(FMutex);
    FCancelled = true;
    if (FExchange) FAbort(FExchange);
}

bool THttpCancel::IsCancelled() const {
    std::lock_guard lock(FMutex);
    return FCancelled;
}

THttpGetResult HttpGet(const QUrl& url, const THttpGetOptions& options, THttpCancel* cancel) {
    // Shared with the network thread, which may still be leaving the promise
    // as this thread takes the answer and returns.
    auto answer = std::make_shared<std::promise<THttpGetResult>>();
    std::future<THttpGetResult> result = answer->get_future();
    NetworkThread::Fetch(url, options, cancel,
                         [answer](THttpGetResult done) { answer->set_value(std::move(done)); });
    return result.get();
}
