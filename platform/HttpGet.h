#pragma once

#include <QUrl>
#include <mutex>

#include "platform/HttpTypes.h"

class THttpExchange;

// Lets another thread stop a running fetch: it is aborted on the network
// thread, and a fetch that has not started yet will not start.
class THttpCancel {
public:
    void Cancel();
    bool IsCancelled() const;

private:
    friend class TNetworkFetch;
    mutable std::mutex FMutex;
    // The running exchange and how to abort it, both from the network
    // client's library, which this side does not link (NetworkThread.h).
    THttpExchange* FExchange = nullptr;
    void (*FAbort)(THttpExchange* Exchange) = nullptr;
    bool FCancelled = false;
};

// One fetch on the program's network thread (see NetworkThread), under the
// options' policy, waited for on the calling thread, which must be neither
// the UI thread nor the network thread. Only a 2xx final response is a
// success.
THttpGetResult HttpGet(const QUrl& url, const THttpGetOptions& options,
                       THttpCancel* cancel = nullptr);
