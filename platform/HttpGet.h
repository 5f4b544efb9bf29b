#pragma once

#include <QByteArray>
#include <QUrl>

#include <mutex>

class QNetworkReply;

// Lets another thread stop a running HttpGet: the transfer is aborted on the
// thread that runs it, and a fetch that has not started yet will not start.
class THttpCancel {
public:
    void Cancel();
    bool IsCancelled() const;

private:
    friend class THttpCancelScope;
    std::mutex FMutex;
    QNetworkReply* FReply = nullptr;
    bool FCancelled = false;
};

struct THttpGetResult {
    enum class TFailure { None, Refused, HostNotFound, Timeout, Closed, HttpStatus, TooManyRedirects, Cancelled, Other };

    bool Ok() const { return Failure == TFailure::None; }

    TFailure Failure = TFailure::Other;
    int HttpStatus = 0;  // last status seen, 0 when no response came
    QByteArray Body;     // the body of a successful (2xx) response, unchanged
};

struct THttpGetOptions {
    QByteArray Accept;
    QByteArray UserAgent;
    int MaxRedirects = 15;
    int StallTimeoutMs = 30000;  // a transfer that makes no progress this long fails
};

// One HTTP/1.1 GET with a client of its own, run to completion on the calling
// thread (which must not be the UI thread). Redirects are followed up to
// MaxRedirects in a row; only a 2xx final response is a success.
THttpGetResult HttpGet(const QUrl& url, const THttpGetOptions& options, THttpCancel* cancel = nullptr);
