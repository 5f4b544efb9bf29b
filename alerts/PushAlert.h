#pragma once

#include <QObject>
#include <QString>
#include <functional>

class TAlertSettings;
class TPhonePush;
class TQuietHours;
struct TAlertNews;

// Sends each refresh's new offers, as the quiet hours let it, to every push
// channel the settings hold (ntfy, the webhook). Nothing waits for it; a
// failure is only said.
class TPushAlert : public QObject {
    Q_OBJECT

public:
    // Hands the ntfy token (empty for none) to its argument, now or later.
    using TTokenSource = std::function<void(std::function<void(const QString& Token)>)>;

    TPushAlert(TQuietHours& Quiet, const TAlertSettings& Settings, TPhonePush* Push,
               TTokenSource Token, QObject* parent = nullptr);

signals:
    // A channel failed; the text says which and why.
    void Failed(const QString& Text);

private:
    void Send(const TAlertNews& News);

    const TAlertSettings& FSettings;
    TPhonePush* FPush;
    TTokenSource FToken;
};
