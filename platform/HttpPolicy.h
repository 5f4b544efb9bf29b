#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <utility>
#include <vector>

// How every fetch of the program treats a server: redirects are followed by
// us (Qt would send a chain's first request twice), never from https down to
// http and never to anything but a web address; a transfer that makes no
// progress, a fetch that outlasts its deadline and a body over its cap all
// fail, and a failed fetch lets go of what it had read at once.
struct THttpPolicy {
    int MaxRedirects = 15;
    int StallTimeoutMs = 30000;
    int DeadlineMs = 120000;
    qint64 MaxBodyBytes = 32 * 1024 * 1024;
};

struct THttpGetResult {
    enum class TFailure {
        None, Refused, HostNotFound, Timeout, Closed, HttpStatus, TooManyRedirects, TooLarge, Cancelled, Other
    };

    bool Ok() const { return Failure == TFailure::None; }

    TFailure Failure = TFailure::Other;
    int HttpStatus = 0;     // last status seen, 0 when no response came
    bool Answered = false;  // a final response came whole, whatever its status
    QByteArray Body;        // that response's body, unchanged; empty otherwise
};

// One request: what goes on the wire besides the policy.
struct THttpGetOptions {
    QByteArray Method = QByteArrayLiteral("GET");
    QByteArray Accept;     // not sent when empty
    QByteArray UserAgent;  // Qt's own when empty
    THttpPolicy Policy;
    // A request that carries a body (a POST): the body, its type, and any
    // further headers, sent again as they are when a redirect is followed.
    QByteArray Body;
    QByteArray ContentType;  // not sent when empty
    std::vector<std::pair<QByteArray, QByteArray>> Headers;
};

// One fetch under the policy, driven by the event loop of the thread it lives
// on. Finished is emitted once, after which Result() holds the outcome.
class THttpExchange : public QObject {
    Q_OBJECT

public:
    THttpExchange(QNetworkAccessManager& client, QUrl url, THttpGetOptions options, QObject* parent = nullptr);
    // A fetch still running is dropped without a Finished signal.
    ~THttpExchange() override;

    void Start();
    // Ends a running fetch as cancelled; on this object's thread.
    void Abort();

    bool IsFinished() const { return FFinished; }
    const THttpGetResult& Result() const { return FResult; }
    THttpGetResult TakeResult() { return std::move(FResult); }

signals:
    void Finished();

private:
    void Send();
    void ReadBody();
    void ReplyFinished();
    void Fail(THttpGetResult::TFailure failure);
    void Finish();
    void DropReply();

    QNetworkAccessManager& FClient;
    QUrl FUrl;
    const THttpGetOptions FOptions;
    int FRedirects = 0;
    QPointer<QNetworkReply> FReply;
    QTimer FDeadline;
    THttpGetResult FResult;
    bool FFinished = false;
};
