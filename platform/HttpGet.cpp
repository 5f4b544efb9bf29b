#include "HttpGet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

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

namespace {

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Never from https to anything less safe, and only to web addresses.
bool mayRedirect(const QUrl& from, const QUrl& to) {
    const QString scheme = to.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return false;
    return !(from.scheme().toLower() == QStringLiteral("https") && scheme == QStringLiteral("http"));
}

}  // namespace

THttpGetResult HttpGet(const QUrl& url, const THttpGetOptions& options, THttpCancel* cancel) {
    THttpGetResult result;
    QNetworkAccessManager client;
    QUrl current = url;
    // Redirects are followed here rather than by Qt, which sends the first
    // request of a redirect chain twice.
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request(current);
        request.setRawHeader("Accept", options.Accept);
        // The body is taken as it comes, never compressed: a page is read as
        // the site wrote it, and a highly compressible one cannot trip Qt's
        // guard against decompression bombs.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setHeader(QNetworkRequest::UserAgentHeader, options.UserAgent);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(options.StallTimeoutMs);

        std::unique_ptr<QNetworkReply> reply(client.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        {
            THttpCancelScope scope(cancel, reply.get());
            if (scope.WasCancelled()) reply->abort();
            if (!reply->isFinished()) loop.exec();
        }

        const bool cancelled = cancel && cancel->IsCancelled();
        result.HttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            result.Failure = failureOf(reply->error());
            // A transfer timeout surfaces as a cancelled operation; tell the two apart.
            if (result.Failure == THttpGetResult::TFailure::Cancelled && !cancelled)
                result.Failure = THttpGetResult::TFailure::Timeout;
            if (result.Failure == THttpGetResult::TFailure::Other && result.HttpStatus != 0)
                result.Failure = THttpGetResult::TFailure::HttpStatus;
            return result;
        }
        if (cancelled) {
            result.Failure = THttpGetResult::TFailure::Cancelled;
            return result;
        }
        const QByteArray location = reply->rawHeader("Location");
        if (isFollowedRedirect(result.HttpStatus) && !location.isEmpty()) {
            const QUrl next = current.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
            if (redirects >= options.MaxRedirects) {
                result.Failure = THttpGetResult::TFailure::TooManyRedirects;
                return result;
            }
            if (!next.isValid() || !mayRedirect(current, next)) {
                result.Failure = THttpGetResult::TFailure::HttpStatus;
                return result;
            }
            current = next;
            continue;
        }
        if (result.HttpStatus < 200 || result.HttpStatus > 299) {
            result.Failure = THttpGetResult::TFailure::HttpStatus;
            return result;
        }
        result.Failure = THttpGetResult::TFailure::None;
        result.Body = reply->readAll();
        return result;
    }
}
