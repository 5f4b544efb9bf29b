#include "HttpGet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

void THttpCancel::Cancel() {
    std::lock_guard lock(FMutex);
    FCancelled = true;
    // The reply lives on the fetching thread: abort it there.
    if (FReply) QMetaObject::invokeMethod(FReply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool THttpCancel::IsCancelled() const {
    std::lock_guard lock(const_cast<std::mutex&>(FMutex));
    return FCancelled;
}

// Publishes the running reply to a THttpCancel for as long as the scope lives.
class THttpCancelScope {
public:
    THttpCancelScope(THttpCancel* cancel, QNetworkReply* reply) : FCancel(cancel) {
        if (!FCancel) return;
        std::lock_guard lock(FCancel->FMutex);
        FCancel->FReply = reply;
        FWasCancelled = FCancel->FCancelled;
    }
    ~THttpCancelScope() {
        if (!FCancel) return;
        std::lock_guard lock(FCancel->FMutex);
        FCancel->FReply = nullptr;
    }
    bool WasCancelled() const { return FWasCancelled; }

private:
    THttpCancel* FCancel;
    bool FWasCancelled = false;
};

namespace {

THttpGetResult::TFailure failureOf(QNetworkReply::NetworkError error) {
    using F = THttpGetResult::TFailure;
    switch (error) {
        case QNetworkReply::ConnectionRefusedError: return F::Refused;
        case QNetworkReply::HostNotFoundError: return F::HostNotFound;
        case QNetworkReply::TimeoutError: return F::Timeout;
        case QNetworkReply::RemoteHostClosedError: return F::Closed;
        case QNetworkReply::TooManyRedirectsError: return F::TooManyRedirects;
        case QNetworkReply::OperationCanceledError: return F::Cancelled;
        default: return F::Other;
    }
}

}  // namespace

THttpGetResult HttpGet(const QUrl& url, const THttpGetOptions& options, THttpCancel* cancel) {
    THttpGetResult result;
    if (cancel && cancel->IsCancelled()) {
        result.Failure = THttpGetResult::TFailure::Cancelled;
        return result;
    }

    QNetworkAccessManager client;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", options.Accept);
    request.setHeader(QNetworkRequest::UserAgentHeader, options.UserAgent);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.MaxRedirects);
    request.setTransferTimeout(options.StallTimeoutMs);

    QNetworkReply* reply = client.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    {
        THttpCancelScope scope(cancel, reply);
        if (scope.WasCancelled()) reply->abort();
        if (!reply->isFinished()) loop.exec();
    }

    result.HttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        result.Failure = failureOf(reply->error());
        // A transfer timeout surfaces as a cancelled operation; tell the two apart.
        if (result.Failure == THttpGetResult::TFailure::Cancelled && !(cancel && cancel->IsCancelled()))
            result.Failure = THttpGetResult::TFailure::Timeout;
        if (result.Failure == THttpGetResult::TFailure::Other && result.HttpStatus != 0)
            result.Failure = THttpGetResult::TFailure::HttpStatus;
    } else if (result.HttpStatus < 200 || result.HttpStatus > 299) {
        result.Failure = THttpGetResult::TFailure::HttpStatus;
    } else {
        result.Failure = THttpGetResult::TFailure::None;
        result.Body = reply->readAll();
    }
    delete reply;
    return result;
}
