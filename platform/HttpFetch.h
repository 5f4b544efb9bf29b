#pragma once

#include <QObject>
#include <QUrl>
#include <memory>

#include "platform/HttpTypes.h"

// One fetch on the program's network thread (see NetworkThread) for a
// thread with an event loop, the UI thread's side of it: Start returns at
// once and Finished comes later on this object's thread, once, after which
// Result() holds the outcome.
class THttpFetch : public QObject {
    Q_OBJECT

public:
    THttpFetch(QUrl url, THttpGetOptions options, QObject* parent = nullptr);
    // A fetch still running is cancelled, without a Finished signal.
    ~THttpFetch() override;

    void Start();

    bool IsFinished() const { return FFinished; }
    const THttpGetResult& Result() const { return FResult; }
    THttpGetResult TakeResult() { return std::move(FResult); }

signals:
    void Finished();

private:
    struct TLink;
    void Complete(THttpGetResult result);

    const QUrl FUrl;
    const THttpGetOptions FOptions;
    std::shared_ptr<TLink> FLink;  // to the network thread, while it runs
    THttpGetResult FResult;
    bool FFinished = false;
};
