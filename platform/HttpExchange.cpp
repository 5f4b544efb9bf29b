#include "platform/HttpExchange.h"

#include <QHostInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <algorithm>
#include <utility>

#include "platform/HttpDate.h"
#include "platform/RequestConnections.h"
#include "platform/SendTurns.h"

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

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// Headers that prove who we are to the origin they were given for.
bool isCredential(const QByteArray& name) {
    return name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("Cookie", Qt::CaseInsensitive) == 0 ||
           name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0;
}

}  // namespace

THttpExchange::THttpExchange(QNetworkAccessManager& client, QUrl url, THttpGetOptions options,
                             QObject* parent)
    : QObject(parent), FClient(client), FUrl(std::move(url)), FOptions(std::move(options)) {
    FDeadline.setSingleShot(true);
    connect(&FDeadline, &QTimer::timeout, this, [this] { Fail(TFailure::Timeout); });
}

THttpExchange::~THttpExchange() {
    DropReply(TCut::IfStuck);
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
    for (const auto& [name, value] : FOptions.Headers)
        if (!FLeftOrigin || !isCredential(name)) request.setRawHeader(name, value);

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

    FTurn = FUrl.scheme().toLower() + QStringLiteral("://") + FUrl.host().toLower() +
            QLatin1Char(':') + QString::number(defaultPort(FUrl));
    SendTurns::Take(FTurn, this, [this, request] { Request(request); });
}

void THttpExchange::LeaveTurn() {
    if (!FTurn.isEmpty()) SendTurns::Leave(std::exchange(FTurn, QString()), this);
}

void THttpExchange::Request(const QNetworkRequest& request) {
    QNetworkReply* reply = FOptions.Method == "GET" ? FClient.get(request)
                           : FOptions.Method == "HEAD"
                               ? FClient.head(request)
                               : FClient.sendCustomRequest(request, FOptions.Method, FOptions.Body);
    reply->setReadBufferSize(kReadAheadBytes);
    // A request with a body starts on a later turn of the event loop, and a
    // size set before that never reaches Qt's network thread, which would then
    // read the whole answer as fast as it comes: it is set again once started.
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadAheadBytes); }, Qt::QueuedConnection);
    FReply = reply;
    FHeadersCame = false;
    FRequestSent = false;
    FConnection = {};
    FResult.Body.clear();
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        // The request is on its connection by now, whether a new one or one
        // kept from an earlier request. Qt sends it once more on a new
        // connection when the one it took closes before any answer.
        FRequestSent = true;
        FConnection = TTcpConnections::Of(
            FConnection, RequestConnections::Place(FServerAddresses, defaultPort(FUrl)));
        LeaveTurn();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &THttpExchange::HeadersIn);
    connect(reply, &QNetworkReply::readyRead, this, &THttpExchange::ReadBody);
    connect(reply, &QNetworkReply::finished, this, &THttpExchange::ReplyFinished);
}

void THttpExchange::HeadersIn() {
    FHeadersCame = true;
    if (FOptions.StatusOnly) {
        FResult.HttpStatus = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!FollowedRedirect(*FReply)) EndAnswered(*FReply);
        return;
    }
    const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid()) return;
    if (length.toLongLong() > FOptions.Policy.MaxBodyBytes) return Fail(TFailure::TooLarge);
    FResult.Body.reserve(length.toLongLong());  // one block, not a chain of ever larger copies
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
    if (FollowedRedirect(reply)) return;
    ReadBody();
    if (FFinished) return;
    EndAnswered(reply);
}

bool THttpExchange::FollowedRedirect(const QNetworkReply& reply) {
    const QByteArray location = reply.rawHeader("Location");
    if (!isFollowedRedirect(FResult.HttpStatus) || location.isEmpty()) return false;
    // Only 307 and 308 keep the method and body: any other request than a GET
    // or HEAD takes the others as its answer, and is neither turned into a GET
    // nor has its body sent where it was not meant to go.
    const bool keepsMethod = FResult.HttpStatus == 307 || FResult.HttpStatus == 308;
    if (FOptions.Method != "GET" && FOptions.Method != "HEAD" && !keepsMethod) return false;
    const QUrl next = FUrl.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    if (FRedirects >= FOptions.Policy.MaxRedirects) {
        Fail(TFailure::TooManyRedirects);
        return true;
    }
    if (!next.isValid() || !mayRedirect(FUrl, next)) {
        Fail(TFailure::HttpStatus);
        return true;
    }
    ++FRedirects;
    // Credentials were given for one origin: once the chain leaves it they
    // stay behind, also should it come back.
    FLeftOrigin = FLeftOrigin || !sameOrigin(FUrl, next);
    FUrl = next;
    DropReply();
    Send();
    return true;
}

void THttpExchange::EndAnswered(const QNetworkReply& reply) {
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
    // A fetch that ran out of time (by our deadline or by Qt's time-out) or
    // was cancelled may be stuck in a server's endless headers; the other
    // failures come with the connection already gone.
    DropReply(failure == TFailure::Timeout || failure == TFailure::Cancelled ? TCut::IfStuck
                                                                             : TCut::Never);
    Finish();
}

void THttpExchange::Finish() {
    FFinished = true;
    FDeadline.stop();
    emit Finished();
}

void THttpExchange::DropReply(TCut cut) {
    // The next request to the server goes once this one is placed or dropped.
    const auto leaveTurn = qScopeGuard([this] { LeaveTurn(); });
    if (!FReply) return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    // Qt's network thread reads a status line and headers straight off the
    // socket for as long as bytes are there, and only then looks at its
    // events: a server that sends header lines without end keeps it in that
    // loop, where the abort never reaches it and the manager cannot stop it.
    // The same holds when Qt ended the reply itself, on its own time-out. The
    // connection is cut beneath it instead, after the abort, so that the abort
    // is what it finds once out of the loop. Only the connection that carries
    // this request is cut: the client is the whole program's, and other
    // requests to the same server, kept connections that wait for the next
    // one and a search that replaced a cancelled one, keep theirs. A request
    // that Qt has not said it sent may still be out, whole or in part: it is
    // looked for on the connections that sent something since the last
    // request was placed; when there are none, it is on no connection, and
    // the abort alone takes it back. Should two requests have gone out at
    // the same moment all the same (from two clients), both are cut: Qt sends
    // the other one again on a new connection if it is a GET whose answer had
    // not begun, while a connection left stuck would hold up every request of
    // the client.
    const TTcpConnections toCut =
        cut != TCut::IfStuck || FHeadersCame ? TTcpConnections()
        : FRequestSent                       ? FConnection
                       : RequestConnections::Unplaced(FServerAddresses, defaultPort(FUrl));
    if (!reply->isFinished()) reply->abort();
    toCut.Cut();
    // It may be the reply whose signal is running: let it go once that returns.
    reply->deleteLater();
}
