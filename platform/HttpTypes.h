#pragma once

#include <QByteArray>
#include <QDateTime>
#include <utility>
#include <vector>

// How every fetch of the program treats a server: redirects are followed by
// us (Qt would send a chain's first request twice), never from https down to
// http and never to anything but a web address; a request other than GET or
// HEAD follows only the redirects that keep its method and body (307, 308);
// credentials stay behind once a redirect leaves the first address's origin
// (scheme, host and port), as a browser's do; a transfer that makes no
// progress, a fetch that outlasts its deadline and a body over its cap all
// fail, and a failed fetch lets go of what it had read at once. Qt's network
// thread reads only a little ahead of us, so the cap bounds memory whatever
// the kind of body (with a length, chunked or ended by the connection), and a
// fetch given up leaves no connection behind.
struct THttpPolicy {
    int MaxRedirects = 15;
    int StallTimeoutMs = 30000;
    int DeadlineMs = 120000;
    qint64 MaxBodyBytes = 32 * 1024 * 1024;
};

struct THttpGetResult {
    enum class TFailure {
        None,
        Refused,
        HostNotFound,
        Timeout,
        Closed,
        HttpStatus,
        TooManyRedirects,
        TooLarge,
        Cancelled,
        Other
    };

    bool Ok() const { return Failure == TFailure::None; }

    TFailure Failure = TFailure::Other;
    int HttpStatus = 0;     // last status seen, 0 when no response came
    bool Answered = false;  // a final response came whole, whatever its status
    // A 304 to a conditional request: the page is as it was when its
    // validators were taken. Ok(), with no body; nothing to read again.
    // Without validators sent, a 304 is an HttpStatus failure like any other.
    bool NotModified = false;
    QByteArray Body;  // that response's body, unchanged; empty otherwise
    // The final response's validators as the server wrote them, to be sent
    // back as IfNoneMatch and IfModifiedSince; empty when it gave none.
    QByteArray ETag;
    QByteArray LastModified;
    // When the final response (a 429 or 503, typically) lets us ask again, by
    // its Retry-After: at most 6 hours ahead; null when it did not say.
    QDateTime RetryAfter;
};

// One request: what goes on the wire besides the policy.
struct THttpGetOptions {
    QByteArray Method = QByteArrayLiteral("GET");
    QByteArray Accept;     // not sent when empty
    QByteArray UserAgent;  // Qt's own when empty
    // Validators of the page as last fetched (If-None-Match, If-Modified-Since):
    // the server may then answer 304. Not sent when empty.
    QByteArray IfNoneMatch;
    QByteArray IfModifiedSince;
    THttpPolicy Policy;
    // A request that carries a body (a POST): the body, its type, and any
    // further headers, sent again when a redirect is followed, but for
    // Authorization, Cookie and Proxy-Authorization once it left the origin.
    QByteArray Body;
    QByteArray ContentType;  // not sent when empty
    std::vector<std::pair<QByteArray, QByteArray>> Headers;
    // Only the final status and headers are wanted: the fetch ends as soon as
    // they are in, the body unread (no Body, no cap) whatever its size.
    bool StatusOnly = false;
};
