#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "platform/HttpTypes.h"
#include "platform/TcpConnections.h"

// One fetch under the policy, driven by the event loop of the thread it lives
// on. Finished is emitted once, after which Result() holds the outcome.
class THttpExchange : public QObject {
    Q_OBJECT

public:
    THttpExchange(QNetworkAccessManager& client, QUrl url, THttpGetOptions options,
                  QObject* parent = nullptr);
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
    // Hands the request to Qt, in its turn (see SendTurns).
    void Request(const QNetworkRequest& request);
    void LeaveTurn();
    void HeadersIn();
    void ReadBody();
    void ReplyFinished();
    // Follows the reply's redirect, or fails on it; false when the reply is
    // no redirect to follow, and so the final answer.
    bool FollowedRedirect(const QNetworkReply& reply);
    void EndAnswered(const QNetworkReply& reply);
    void Fail(THttpGetResult::TFailure failure);
    void Finish();
    // Whether the connection that carries the request is cut beneath Qt when
    // no headers came (a fetch out of time or given up, which may be stuck
    // in a server's endless headers).
    enum class TCut { Never, IfStuck };
    void DropReply(TCut cut = TCut::Never);
    void KeepFinalHeaders(const QNetworkReply& reply);

    QNetworkAccessManager& FClient;
    QUrl FUrl;
    const THttpGetOptions FOptions;
    int FRedirects = 0;
    bool FLeftOrigin = false;  // a redirect led away from the first address's origin
    QPointer<QNetworkReply> FReply;
    QString FTurn;  // the server whose turn the request waits for or takes; empty once sent
    bool FHeadersCame = false;             // the reply's status line and headers were read whole
    bool FRequestSent = false;             // Qt said the request is on its connection ...
    TTcpConnections FConnection;           // ... which is one of these
    QList<QHostAddress> FServerAddresses;  // where the request's host name leads
    QTimer FDeadline;
    THttpGetResult FResult;
    bool FFinished = false;
};
