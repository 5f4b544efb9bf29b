#include "platform/HttpGet.h"

#include <QEventLoop>

void THttpCancel::Cancel() {
    std::lock_guard lock(FMutex);
    FCancelled = true;
    // The exchange lives on the fetching thread: abort it there.
    if (FExchange)
        QMetaObject::invokeMethod(FExchange, &THttpExchange::Abort, Qt::QueuedConnection);
}

bool THttpCancel::IsCancelled() const {
    std::lock_guard lock(FMutex);
    return FCancelled;
}

// Publishes the running exchange to a THttpCancel for as long as the scope lives.
class THttpCancelScope {
public:
    THttpCancelScope(THttpCancel* cancel, THttpExchange* exchange) : FCancel(cancel) {
        if (!FCancel) return;
        std::lock_guard lock(FCancel->FMutex);
        FCancel->FExchange = exchange;
        FWasCancelled = FCancel->FCancelled;
    }
    ~THttpCancelScope() {
        if (!FCancel) return;
        std::lock_guard lock(FCancel->FMutex);
        FCancel->FExchange = nullptr;
    }
    bool WasCancelled() const { return FWasCancelled; }

private:
    THttpCancel* FCancel;
    bool FWasCancelled = false;
};

THttpGetResult HttpGet(const QUrl& url, const THttpGetOptions& options, THttpCancel* cancel) {
    QNetworkAccessManager client;
    THttpExchange exchange(client, url, options);
    QEventLoop loop;
    QObject::connect(&exchange, &THttpExchange::Finished, &loop, &QEventLoop::quit);
    {
        THttpCancelScope scope(cancel, &exchange);
        if (scope.WasCancelled()) {
            THttpGetResult result;
            result.Failure = THttpGetResult::TFailure::Cancelled;
            return result;
        }
        exchange.Start();
        if (!exchange.IsFinished()) loop.exec();
    }
    return exchange.TakeResult();
}
