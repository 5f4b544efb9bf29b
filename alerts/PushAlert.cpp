#include "alerts/PushAlert.h"

#include <QPointer>

#include "alerts/AlertSettings.h"
#include "alerts/NewOffersMessage.h"
#include "alerts/PhonePush.h"
#include "watch/StatusTexts.h"
#include "watch/WatchService.h"

TPushAlert::TPushAlert(TWatchService& Service, const TAlertSettings& Settings, TPhonePush* Push,
                       TTokenSource Token, QObject* parent)
    : QObject(parent), FSettings(Settings), FPush(Push), FToken(std::move(Token)) {
    connect(&Service, &TWatchService::NewOffers, this, &TPushAlert::Send);
}

void TPushAlert::Send(const TNewOffers& Found) {
    TPushTargets targets{FSettings.NtfyUrl(), QString(), FSettings.WebhookUrl()};
    if (Found.Offers.empty() || TPhonePush::Channels(targets).empty()) return;
    const TPushMessage message = NewOffersMessage(Found);
    const auto send = [self = QPointer<TPushAlert>(this), message](TPushTargets to) {
        if (!self) return;
        self->FPush->Send(message, to, [self](auto, const THttpGetResult& result) {
            if (self && !result.Ok()) emit self->Failed(PushFailedText(result));
        });
    };
    if (targets.Ntfy.isEmpty() || !FToken) return send(targets);
    FToken([send, targets](const QString& token) mutable {
        targets.NtfyToken = token;
        send(targets);
    });
}
