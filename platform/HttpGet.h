#pragma once

#include <mutex>

#include "platform/HttpExchange.h"

// Lets another thread stop a running HttpGet: the fetch is aborted on the
// thread that runs it, and a fetch that has not started yet will not start.
class THttpCancel {
public:
    void Cancel();
    bool IsCancelled() const;

private:
    friend class THttpCancelScope;
    mutable std::mutex FMutex;
    THttpExchange* FExchange = nullptr;
    bool FCancelled = false;
};

// One fetch with a client of its own, run to completion on the calling thread
// (which must not be the UI thread), under the options' policy. Only a 2xx
// final response is a success.
THttpGetResult HttpGet(const QUrl& url, const THttpGetOptions& options,
                       THttpCancel* cancel = nullptr);
