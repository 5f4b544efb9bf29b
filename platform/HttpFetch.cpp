#include "platform/HttpFetch.h"

#include <mutex>

#include "platform/HttpGet.h"
#include "platform/NetworkThread.h"

// What the fetch and its run on the network thread share: the way back,
// closed once the fetch goes, and the cancel.
struct THttpFetch::TLink {
    std::mutex Mutex;
    THttpFetch* Owner = nullptr;
    THttpCancel Cancel;
};

THttpFetch::THttpFetch(QUrl url, THttpGetOptions options, QObject* parent)
    : QObject(parent), FUrl(std::move(url)), FOptions(std::move(options)) {}

THttpFetch::~THttpFetch() {
    if (!FLink) return;
    {
        std::lock_guard lock(FLink->Mutex);
        FLink->Owner = nullptr;
    }
    FLink->Cancel.Cancel();
}

void THttpFetch::Start() {
    if (FLink) return;
    FLink = std::make_shared<TLink>();
    FLink->Owner = this;
    NetworkThread::Fetch(FUrl, FOptions, &FLink->Cancel, [link = FLink](THttpGetResult result) {
        std::lock_guard lock(link->Mutex);
        // Posted while the fetch is there: should it go before the answer
        // is taken, the answer goes with it.
        if (THttpFetch* owner = link->Owner)
            QMetaObject::invokeMethod(
                owner,
                [owner, result = std::move(result)]() mutable {
                    owner->Complete(std::move(result));
                },
                Qt::QueuedConnection);
    });
}

void THttpFetch::Complete(THttpGetResult result) {
    {
        std::lock_guard lock(FLink->Mutex);
        FLink->Owner = nullptr;
    }
    FResult = std::move(result);
    FFinished = true;
    emit Finished();
}
