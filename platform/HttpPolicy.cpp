#include "HttpPolicy.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

using TFailure = THttpGetResult::TFailure;

TFailure failureOf(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError: return TFailure::Refused;
        case QNetworkReply::HostNotFoundError: return TFailure::HostNotFound;
        case QNetworkReply::TimeoutError: return TFailure::Timeout;
        case QNetworkReply::RemoteHostClosedError: return TFailure::Closed;
        case QNetworkReply::TooManyRedirectsError: return TFailure::TooManyRedirects;
        default: return TFailure::Other;
    }
}

// Errors Qt raises for an HTTP status: the response itself came whole.
bool isStatusError(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::UnknownProxyError && error <= QNetworkReply::UnknownContentError) ||
           (error > QNetworkReply::ProtocolFailure && error <= QNetworkReply::UnknownServerError);
}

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

THttpExchange::THttpExchange(QNetworkAccessManager& client, QUrl url, THttpGetOptions options, QObject* parent)
    : QObject(parent), FClient(client), FUrl(std::move(url)), FOptions(std::move(options)) {
    FDeadline.setSingleShot(true);
    connect(&FDeadline, &QTimer::timeout, this, [this] { Fail(TFailure::Timeout); });
}

THttpExchange::~THttpExchange() { DropReply(); }

void THttpExchange::Start() {
    FDeadline.start(FOptions.Policy.DeadlineMs);
    Send();
}

void THttpExchange::Abort() {
    if (!FFinished) Fail(TFailure::Cancelled);
}

void THttpExchange::Send() {
    QNetworkRequest request(FUrl);
    if (!FOptions.Accept.isEmpty()) request.setRawHeader("Accept", FOptions.Accept);
    if (!FOptions.UserAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, FOptions.UserAgent);
    // The body is taken as the server wrote it, never compressed, so the cap
    // counts what is kept and no compressed bomb can trip Qt's own guard.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(FOptions.Policy.StallTimeoutMs);
    if (!FOptions.ContentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, FOptions.ContentType);
    for (const auto& [name, value] : FOptions.Headers) request.setRawHeader(name, value);

    QNetworkReply* reply = FOptions.Method == "GET"    ? FClient.get(request)
                           : FOptions.Method == "HEAD" ? FClient.head(request)
                                                       : FClient.sendCustomRequest(request, FOptions.Method, FOptions.Body);
    FReply = reply;
    FResult.Body.clear();
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) return;
        if (length.toLongLong() > FOptions.Policy.MaxBodyBytes) return Fail(TFailure::TooLarge);
        FResult.Body.reserve(length.toLongLong());  // one block, not a chain of ever larger copies
    });
    connect(reply, &QNetworkReply::readyRead, this, &THttpExchange::ReadBody);
    connect(reply, &QNetworkReply::finished, this, &THttpExchange::ReplyFinished);
}

void THttpExchange::ReadBody() {
    // Read as it comes, so the cap holds for what the reply buffers too.
    FResult.Body += FReply->readAll();
    if (FResult.Body.size() > FOptions.Policy.MaxBodyBytes) Fail(TFailure::TooLarge);
}

void THttpExchange::ReplyFinished() {
    if (FFinished || !FReply) return;
    QNetworkReply& reply = *FReply;
    const QNetworkReply::NetworkError error = reply.error();
    FResult.HttpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error != QNetworkReply::NoError && !(FResult.HttpStatus != 0 && isStatusError(error))) {
        // Qt ends a stalled transfer as cancelled; our own aborts are handled in Fail.
        Fail(error == QNetworkReply::OperationCanceledError ? TFailure::Timeout : failureOf(error));
        return;
    }
    const QByteArray location = reply.rawHeader("Location");
    if (isFollowedRedirect(FResult.HttpStatus) && !location.isEmpty()) {
        const QUrl next = FUrl.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        if (FRedirects >= FOptions.Policy.MaxRedirects) return Fail(TFailure::TooManyRedirects);
        if (!next.isValid() || !mayRedirect(FUrl, next)) return Fail(TFailure::HttpStatus);
        ++FRedirects;
        FUrl = next;
        DropReply();
        Send();
        return;
    }
    ReadBody();
    if (FFinished) return;
    FResult.Answered = true;
    FResult.Failure = FResult.HttpStatus >= 200 && FResult.HttpStatus <= 299 ? TFailure::None : TFailure::HttpStatus;
    DropReply();
    Finish();
}

void THttpExchange::Fail(TFailure failure) {
    if (FFinished) return;
    FResult.Failure = failure;
    FResult.Answered = false;
    FResult.Body = QByteArray();  // what was read goes at once
    DropReply();
    Finish();
}

void THttpExchange::Finish() {
    FFinished = true;
    FDeadline.stop();
    emit Finished();
}

void THttpExchange::DropReply() {
    if (!FReply) return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished()) reply->abort();
    // It may be the reply whose signal is running: let it go once that returns.
    reply->deleteLater();
}
