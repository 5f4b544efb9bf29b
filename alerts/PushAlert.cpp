/*
 * Waits for Tell from the quiet hours, builds the targets from the settings as they are at that
 * moment, gets the ntfy token where one could be needed, and hands message and targets to
 * TPhonePush. A failed result goes out as the Failed signal.
 */
#include "alerts/PushAlert.h"

#include <QPointer>

#include "alerts/AlertSettings.h"
#include "alerts/NewOffersMessage.h"
#include "alerts/PhonePush.h"
#include "alerts/QuietHours.h"
#include "watch/StatusTexts.h"

TPushAlert::TPushAlert(TQuietHours& Quiet, const TAlertSettings& Settings, TPhonePush* Push,
                       TTokenSource Token, QObject* parent)
    : QObject(parent), FSettings(Settings), FPush(Push), FToken(std::move(Token)) {
    connect(&Quiet, &TQuietHours::Tell, this, &TPushAlert::Send);
}

void TPushAlert::Send(const TAlertNews& News) {
    TPushTargets targets{FSettings.NtfyUrl(), QString(), FSettings.WebhookUrl()};
    if (News.Message.Count == 0 || TPhonePush::Channels(targets).empty()) return;
    // A copy, since the token may arrive after News is gone; the QPointer below covers this object
    // going meanwhile.
    const TPushMessage message = News.Message;
    const auto send = [self = QPointer<TPushAlert>(this), message](TPushTargets to) {
        if (!self) return;
        self->FPush->Send(message, to, [self](auto, const THttpGetResult& result) {
            if (self && !result.Ok()) emit self->Failed(PushFailedText(result));
        });
    };
    // Without an ntfy address the token is not asked for; with both channels set up the webhook
    // waits for it too.
    if (targets.Ntfy.isEmpty() || !FToken) return send(targets);
    FToken([send, targets](const QString& token) mutable {
        targets.NtfyToken = token;
        send(targets);
    });
}
