#include "HttpExchange.h"

#include <QHostInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

#include "HttpDate.h"

namespace {

using TFailure = THttpGetResult::TFailure;

// How far Qt's network thread may read ahead of us. Left unbounded, it takes
// in a body as fast as the server sends it, whatever our cap, and goes on
// until our abort reaches it: hundreds of megabytes while our thread is busy.
constexpr qint64 kReadAheadBytes = 256 * 1024;

TFailure failureOf(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return TFailure::Refused;
        case QNetworkReply::HostNotFoundError:
            return TFailure::HostNotFound;
        case QNetworkReply::TimeoutError:
            return TFailure::Timeout;
        case QNetworkReply::RemoteHostClosedError:
            return TFailure::Closed;
        case QNetworkReply::TooManyRedirectsError:
            return TFailure::TooManyRedirects;
        default:
            return TFailure::Other;
    }
}

// Errors Qt raises for an HTTP status: the response itself came whole.
bool isStatusError(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::UnknownProxyError &&
            error <= QNetworkReply::UnknownContentError) ||
           (error > QNetworkReply::ProtocolFailure && error <= QNetworkReply::UnknownServerError);
}

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

quint16 defaultPort(const QUrl& url) {
    return static_cast<quint16>(
        url.port(url.scheme().toLower() == QStringLiteral("https") ? 443 : 80));
}

// The web-address rules differ by use (see also SiteAddresses, ZarnAdProvider,
// ZarnWebUtils, OpenInBrowser): here the target is already resolved against
// the page that redirected, so only its scheme is left to judge.
// Never from https to anything less safe, and only to web addresses.
bool mayRedirect(const QUrl& from, const QUrl& to) {
    const QString scheme = to.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return false;
    return !(from.scheme().toLower() == QStringLiteral("https") &&
             scheme == QStringLiteral("http"));
}

}  // namespace

THttpExchange::THttpExchange(QNetworkAccessManager& client, QUrl url, THttpGetOptions options,
                             QObject* parent)
    : QObject(parent), FClient(client), FUrl(std::move(url)), FOptions(std::move(options)) {
    FDeadline.setSingleShot(true);
    connect(&FDeadline, &QTimer::timeout, this, [this] { Fail(TFailure::Timeout); });
}

THttpExchange::~THttpExchange() {
    DropReply();
}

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
    if (!FOptions.UserAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, FOptions.UserAgent);
    // The body is taken as the server wrote it, never compressed, so the cap
    // counts what is kept and no compressed bomb can trip Qt's own guard.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(FOptions.Policy.StallTimeoutMs);
    if (!FOptions.IfNoneMatch.isEmpty())
        request.setRawHeader("If-None-Match", FOptions.IfNoneMatch);
    if (!FOptions.IfModifiedSince.isEmpty())
        request.setRawHeader("If-Modified-Since", FOptions.IfModifiedSince);
    if (!FOptions.ContentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, FOptions.ContentType);
    for (const auto& [name, value] : FOptions.Headers) request.setRawHeader(name, value);

    // Known before the request goes, so that the connection it opens can be
    // told apart from the others if it has to be cut (see DropReply).
    FConnectionsBefore = TTcpConnections::Open();
    FServerAddresses.clear();
    if (const QHostAddress literal(FUrl.host()); !literal.isNull()) {
        FServerAddresses = {literal};
    } else {
        // Qt keeps the name's addresses from its own lookup: this one is answered from there.
        const QString host = FUrl.host();
        QHostInfo::lookupHost(host, this, [this, host](const QHostInfo& found) {
            if (FUrl.host() == host) FServerAddresses = found.addresses();
        });
    }

    QNetworkReply* reply = FOptions.Method == "GET" ? FClient.get(request)
                           : FOptions.Method == "HEAD"
                               ? FClient.head(request)
                               : FClient.sendCustomRequest(request, FOptions.Method, FOptions.Body);
    reply->setReadBufferSize(kReadAheadBytes);
    FReply = reply;
    FHeadersCame = false;
    FResult.Body.clear();
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        FHeadersCame = true;
        const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) return;
        if (length.toLongLong() > FOptions.Policy.MaxBodyBytes) return Fail(TFailure::TooLarge);
        FResult.Body.reserve(length.toLongLong());  // one block, not a chain of ever larger copies
    });
    connect(reply, &QNetworkReply::readyRead, this, &THttpExchange::ReadBody);
    connect(reply, &QNetworkReply::finished, this, &THttpExchange::ReplyFinished);
}

void THttpExchange::ReadBody() {
    // Read as it comes: the reply holds no more than it may read ahead.
    const qint64 size = FResult.Body.size() + FReply->bytesAvailable();
    if (size > FOptions.Policy.MaxBodyBytes) return Fail(TFailure::TooLarge);
    // A body of unknown length gets room up to the cap at once: address space
    // only, paid for as it is written, so a growing body is never copied into
    // a larger block while the old one is still held.
    if (size > FResult.Body.capacity()) FResult.Body.reserve(FOptions.Policy.MaxBodyBytes);
    // Straight into the body's room, with no piece of its own on the way.
    const qsizetype had = FResult.Body.size();
    FResult.Body.resize(size);
    const qint64 read = FReply->read(FResult.Body.data() + had, size - had);
    FResult.Body.resize(had + std::max<qint64>(read, 0));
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
    KeepFinalHeaders(reply);
    const bool conditional = !FOptions.IfNoneMatch.isEmpty() || !FOptions.IfModifiedSince.isEmpty();
    FResult.NotModified = conditional && FResult.HttpStatus == 304;
    const bool success =
        (FResult.HttpStatus >= 200 && FResult.HttpStatus <= 299) || FResult.NotModified;
    FResult.Failure = success ? TFailure::None : TFailure::HttpStatus;
    DropReply();
    Finish();
}

void THttpExchange::KeepFinalHeaders(const QNetworkReply& reply) {
    FResult.ETag = reply.rawHeader("ETag");
    FResult.LastModified = reply.rawHeader("Last-Modified");
    FResult.RetryAfter =
        RetryAfterTime(reply.rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
}

void THttpExchange::Fail(TFailure failure) {
    if (FFinished) return;
    FResult.Failure = failure;
    FResult.Answered = false;
    FResult.Body = QByteArray();  // what was read goes at once
    // Only a fetch that ran out of time may be stuck in a server's endless
    // headers; a cancelled one leaves the connections to Qt, as cutting
    // would take other fetches to the same server that opened meanwhile.
    DropReply(failure == TFailure::Timeout);
    Finish();
}

void THttpExchange::Finish() {
    FFinished = true;
    FDeadline.stop();
    emit Finished();
}

void THttpExchange::DropReply(bool mayCut) {
    if (!FReply) return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished()) {
        reply->abort();
        // Qt's network thread reads a status line and headers straight off
        // the socket for as long as bytes are there, and only then looks at
        // its events: a server that sends header lines without end keeps it
        // in that loop, where the abort never reaches it and the manager
        // cannot stop it. The connection is cut beneath it instead, after
        // the abort, so that the abort is what it finds once out of the loop.
        if (mayCut && !FHeadersCame)
            TTcpConnections::CutNewTo(FConnectionsBefore, FServerAddresses, defaultPort(FUrl));
    }
    // It may be the reply whose signal is running: let it go once that returns.
    reply->deleteLater();
}
