#include "platform/NetworkClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/HttpExchange.h"
#include "platform/HttpGet.h"

namespace {

THttpGetResult cancelled() {
    THttpGetResult result;
    result.Failure = THttpGetResult::TFailure::Cancelled;
    return result;
}

// The exchange lives on the network thread: it is aborted there.
void abortOnItsThread(THttpExchange* exchange) {
    QMetaObject::invokeMethod(exchange, &THttpExchange::Abort, Qt::QueuedConnection);
}

}  // namespace

// A fetch asked for, until the network thread takes it up: should the thread
// stop first, it is dropped unstarted, and answers as cancelled.
struct TFetchOrder {
    QUrl Url;
    THttpGetOptions Options;
    THttpCancel* Cancel = nullptr;
    NetworkThread::TDone Done;

    ~TFetchOrder() {
        if (Done) Done(cancelled());
    }
};

// One fetch on the network thread: its exchange, published to its
// THttpCancel while it runs. Answers once, also when deleted unfinished.
class TNetworkFetch : public QObject {
public:
    TNetworkFetch(TFetchOrder& order, QNetworkAccessManager& client, QObject* parent)
        : QObject(parent),
          FCancel(order.Cancel),
          FDone(std::exchange(order.Done, nullptr)),
          FExchange(new THttpExchange(client, order.Url, order.Options, this)) {}
    ~TNetworkFetch() override {
        // Its reply goes before the answer does.
        Unpublish();
        delete FExchange;
        if (FDone) Answer(cancelled());
    }

    void Start() {
        bool wasCancelled = false;
        if (FCancel) {
            std::lock_guard lock(FCancel->FMutex);
            wasCancelled = FCancel->FCancelled;
            if (!wasCancelled) {
                FCancel->FExchange = FExchange;
                FCancel->FAbort = abortOnItsThread;
            }
        }
        if (wasCancelled) return End(cancelled());
        connect(FExchange, &THttpExchange::Finished, this,
                [this] { End(FExchange->TakeResult()); });
        FExchange->Start();
    }

private:
    // Once answered, the cancel may be gone: it is let go of here.
    void Unpublish() {
        if (!FCancel) return;
        {
            std::lock_guard lock(FCancel->FMutex);
            if (FCancel->FExchange == FExchange) FCancel->FExchange = nullptr;
        }
        FCancel = nullptr;
    }
    void Answer(THttpGetResult result) {
        const NetworkThread::TDone done = std::exchange(FDone, nullptr);
        done(std::move(result));
    }
    void End(THttpGetResult result) {
        Unpublish();
        // The exchange may be the one whose signal is running.
        FExchange->deleteLater();
        FExchange = nullptr;
        Answer(std::move(result));
        deleteLater();
    }

    THttpCancel* FCancel;
    NetworkThread::TDone FDone;
    THttpExchange* FExchange;
};

namespace {

class TNetworkLoop : public QThread {
public:
    TNetworkLoop() { setObjectName(QStringLiteral("network")); }

    // The object whose thread runs the fetches, and their client; null
    // until the loop runs and once it has ended.
    QObject* Fetches = nullptr;
    QNetworkAccessManager* Client = nullptr;

protected:
    void run() override;
};

std::mutex loopMutex;
std::condition_variable loopStarted;
TNetworkLoop* loop = nullptr;
bool stopped = false;

void TNetworkLoop::run() {
    QNetworkAccessManager client;
    auto fetches = std::make_unique<QObject>();
    {
        std::lock_guard lock(loopMutex);
        Fetches = fetches.get();
        Client = &client;
        loopStarted.notify_all();
    }
    exec();
    {
        std::lock_guard lock(loopMutex);
        Fetches = nullptr;
        Client = nullptr;
    }
    // The fetches still running end as cancelled, with their replies, then
    // those never taken up; then the client goes.
    fetches.reset();
}

void stopLoop() {
    TNetworkLoop* ending = nullptr;
    {
        std::lock_guard lock(loopMutex);
        stopped = true;
        std::swap(ending, loop);
    }
    if (!ending) return;
    ending->quit();
    ending->wait();
    delete ending;
}

// The running loop's object that takes fetches, started on first use; null
// once stopped. Called with loopMutex held.
QObject* fetchesLocked(std::unique_lock<std::mutex>& lock) {
    if (stopped) return nullptr;
    if (!loop) {
        if (!QCoreApplication::instance()) return nullptr;
        loop = new TNetworkLoop();
        loop->start();
        qAddPostRoutine(stopLoop);
    }
    loopStarted.wait(lock, [] { return loop->Fetches != nullptr || stopped; });
    return stopped ? nullptr : loop->Fetches;
}

}  // namespace

void PelmoNetworkFetch(const QUrl& Url, const THttpGetOptions& Options, THttpCancel* Cancel,
                       NetworkThread::TDone Done) {
    auto order = std::make_shared<TFetchOrder>();
    order->Url = Url;
    order->Options = Options;
    order->Cancel = Cancel;
    order->Done = std::move(Done);
    std::unique_lock lock(loopMutex);
    QObject* fetches = fetchesLocked(lock);
    if (!fetches) {
        lock.unlock();
        order.reset();  // answers as cancelled
        return;
    }
    QNetworkAccessManager* client = loop->Client;
    // Should the loop end before it runs this, the order goes with the
    // object it was posted to, unstarted.
    QMetaObject::invokeMethod(
        fetches,
        [order = std::move(order), client, fetches] {
            (new TNetworkFetch(*order, *client, fetches))->Start();
        },
        Qt::QueuedConnection);
}

void PelmoNetworkStop() {
    stopLoop();
}
