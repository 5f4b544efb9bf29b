/*
 * Turns one message into a POST for each channel set up and reports each outcome on its own. Send
 * asks Channels which addresses are filled in, has NtfyRequest or WebhookRequest build the
 * options, and gives them to Post, which runs one THttpFetch. Both builders start from
 * postOptions, so the time limits are the same for the two. A fetch in progress belongs to this
 * object as its child.
 */
#include "alerts/PhonePush.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/HttpFetch.h"

namespace {

THttpGetOptions postOptions() {
    THttpGetOptions options;
    options.Method = QByteArrayLiteral("POST");
    options.Policy.DeadlineMs = TPhonePush::DeadlineMs;
    // Equal to the deadline, so a receiver that stays silent still gets the full 10 seconds.
    options.Policy.StallTimeoutMs = TPhonePush::DeadlineMs;
    options.StatusOnly = true;  // the answer's body is not read, however large
    return options;
}

// A header carries Latin-1 at most: other text goes as an RFC 2047 encoded
// word, which ntfy reads back as UTF-8.
QByteArray headerText(const QString& text) {
    // Printable ASCII, 0x20 to 0x7e, passes unchanged, and so does empty text. Anything else is
    // encoded, even "é", which Latin-1 has, and a line break, which has no place inside a header:
    // "新" is the bytes E6 96 B0 and becomes "=?UTF-8?B?5paw?=".
    bool ascii = true;
    for (const QChar ch : text) ascii = ascii && ch.unicode() >= 0x20 && ch.unicode() < 0x7f;
    if (ascii) return text.toLatin1();
    return QByteArrayLiteral("=?UTF-8?B?") + text.toUtf8().toBase64() + QByteArrayLiteral("?=");
}

}  // namespace

TPhonePush::TPhonePush(QObject* parent) : QObject(parent) {}

std::vector<TPushChannel> TPhonePush::Channels(const TPushTargets& Targets) {
    std::vector<TPushChannel> channels;
    if (!Targets.Ntfy.isEmpty()) channels.push_back(TPushChannel::Ntfy);
    if (!Targets.Webhook.isEmpty()) channels.push_back(TPushChannel::Webhook);
    return channels;
}

THttpGetOptions TPhonePush::NtfyRequest(const TPushMessage& Message, const QString& Token) {
    THttpGetOptions options = postOptions();
    options.Body = Message.Body.toUtf8();
    options.ContentType = QByteArrayLiteral("text/plain; charset=utf-8");
    options.Headers.emplace_back(QByteArrayLiteral("Title"), headerText(Message.Summary));
    if (!Token.isEmpty())
        options.Headers.emplace_back(QByteArrayLiteral("Authorization"),
                                     QByteArrayLiteral("Bearer ") + headerText(Token));
    return options;
}

THttpGetOptions TPhonePush::WebhookRequest(const TPushMessage& Message) {
    QJsonArray offers;
    for (const TPushOffer& offer : Message.Offers)
        offers.append(QJsonObject{{QStringLiteral("title"), offer.Title},
                                  {QStringLiteral("train"), offer.Train},
                                  {QStringLiteral("date"), offer.Date},
                                  {QStringLiteral("url"), offer.Url}});
    QJsonObject body{{QStringLiteral("summary"), Message.Summary},
                     {QStringLiteral("text"), Message.WatchText},
                     {QStringLiteral("count"), Message.Count},
                     {QStringLiteral("offers"), offers}};
    // An ordinary push has no "test" key at all, rather than one set to false.
    if (Message.Test) body.insert(QStringLiteral("test"), true);
    THttpGetOptions options = postOptions();
    options.Body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    options.ContentType = QByteArrayLiteral("application/json");
    return options;
}

void TPhonePush::Send(const TPushMessage& Message, const TPushTargets& Targets, TDone Done) {
    // Done is handed to each Post, so it is called per channel, and not at all when no address is
    // set.
    for (const TPushChannel channel : Channels(Targets)) {
        if (channel == TPushChannel::Ntfy)
            Post(channel, Targets.Ntfy, NtfyRequest(Message, Targets.NtfyToken), Done);
        else
            Post(channel, Targets.Webhook, WebhookRequest(Message), Done);
    }
}

void TPhonePush::Post(TPushChannel channel, const QUrl& url, THttpGetOptions options,
                      const TDone& done) {
    // On the program's network thread, on a connection to the receiver
    // kept from an earlier push when there is one.
    auto* fetch = new THttpFetch(url, std::move(options), this);
    // Connected before Start so that no finish is missed. The fetch is still inside its own signal
    // here, hence deleteLater; its Result is read before the event loop deletes it. With this
    // object as context, done is not called once the TPhonePush is gone.
    connect(fetch, &THttpFetch::Finished, this, [fetch, channel, done] {
        fetch->deleteLater();
        if (done) done(channel, fetch->Result());
    });
    fetch->Start();
}
