#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "platform/HttpTypes.h"

// One new offer as a push tells of it.
struct TPushOffer {
    QString Title;
    QString Train;
    QString Date;  // of departure
    QString Url;
};

// What a push says: the notification's summary and body, the watch's text,
// how many offers are new and each of them. A test has no watch and no offers.
struct TPushMessage {
    QString Summary;
    QString Body;
    QStringList Titles;  // the body's lines: the first titles, each on one line
    QString WatchText;
    int Count = 0;
    std::vector<TPushOffer> Offers;
    bool Test = false;
};

// Where pushes go: an ntfy topic (with its access token, if any) and a webhook;
// an empty address is a channel not set up.
struct TPushTargets {
    QUrl Ntfy;
    QString NtfyToken;
    QUrl Webhook;
};

enum class TPushChannel { Ntfy, Webhook };

// Pushes a message to the phone: a POST to each channel set up, under the
// program's HTTP policy with a 10-second deadline. The requests run on the
// event loop of this object's thread and nothing waits for them; each
// channel's outcome comes back through Done.
class TPhonePush : public QObject {
    Q_OBJECT

public:
    using TDone = std::function<void(TPushChannel Channel, const THttpGetResult& Result)>;
    static constexpr int DeadlineMs = 10000;

    explicit TPhonePush(QObject* parent = nullptr);

    // The channels of Targets that a push would use.
    static std::vector<TPushChannel> Channels(const TPushTargets& Targets);
    void Send(const TPushMessage& Message, const TPushTargets& Targets, TDone Done);

    // The requests as they go out.
    static THttpGetOptions NtfyRequest(const TPushMessage& Message, const QString& Token);
    static THttpGetOptions WebhookRequest(const TPushMessage& Message);

private:
    void Post(TPushChannel channel, const QUrl& url, THttpGetOptions options, const TDone& done);
};
