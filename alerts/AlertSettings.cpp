/*
 * Typed access to the alert settings, with no copy kept here: a getter reads the TPelmoConfig
 * behind FConfig and a setter writes to it. Switches pass through unchanged, while addresses and
 * times are stored as text and converted by the helpers below. Addresses are checked both when
 * stored and when read, so a bad value in a hand-edited file has no effect.
 */
#include "alerts/AlertSettings.h"

#include "watch/PelmoConfig.h"

namespace {

QUrl pushAddress(const QString& stored) {
    const QUrl url(stored, QUrl::StrictMode);
    return TAlertSettings::IsPushAddress(url) ? url : QUrl();
}

void setPushAddress(TPelmoConfig& config, const TConfigKey<QString>& key, const QUrl& url) {
    // An address that fails the test removes the key, so setting an empty QUrl clears the setting.
    if (TAlertSettings::IsPushAddress(url))
        config.Set(key, url.toString(QUrl::FullyEncoded));
    else
        config.Remove(key.Name);
}

// A time of day as the file keeps it: "HH:mm" (seconds, when given, count too).
QTime storedTime(const TPelmoConfig& config, const TConfigKey<QString>& key) {
    // "25:00" is no valid time, so the key's own default is read instead.
    const QTime time = QTime::fromString(config.Value(key).trimmed(), Qt::ISODate);
    return time.isValid() ? time : QTime::fromString(key.Default, Qt::ISODate);
}

// 23:00:00 is stored as "23:00" and 07:00:30 as "07:00:30". An invalid time gives empty text,
// which storedTime turns back into the default.
QString timeText(const QTime& time) {
    return time.toString(time.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

}  // namespace

QString TAlertSettings::DefaultPath() {
    return TPelmoConfig::DefaultFileName();
}

// FOwned must stay declared before FConfig: members are initialised in that order, and the
// reference binds to the object FOwned holds.
TAlertSettings::TAlertSettings(const QString& FilePath)
    : FOwned(std::make_unique<TPelmoConfig>(FilePath)), FConfig(*FOwned) {}

TAlertSettings::TAlertSettings(TPelmoConfig& Config) : FConfig(Config) {}

// Defined here because unique_ptr needs the complete TPelmoConfig to delete it, and the header
// only declares that class.
TAlertSettings::~TAlertSettings() = default;

QString TAlertSettings::FilePath() const {
    return FConfig.FileName();
}

void TAlertSettings::Sync() {
    FConfig.Sync();
}

bool TAlertSettings::IsPushAddress(const QUrl& Url) {
    const QString scheme = Url.scheme().toLower();
    return Url.isValid() &&
           (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !Url.host().isEmpty();
}

bool TAlertSettings::StartAtLogin() const {
    return FConfig.Value(PelmoKeys::StartAtLogin);
}
void TAlertSettings::SetStartAtLogin(bool On) {
    FConfig.Set(PelmoKeys::StartAtLogin, On);
}
bool TAlertSettings::Urgent() const {
    return FConfig.Value(PelmoKeys::Urgent);
}
void TAlertSettings::SetUrgent(bool On) {
    FConfig.Set(PelmoKeys::Urgent, On);
}
QUrl TAlertSettings::NtfyUrl() const {
    return pushAddress(FConfig.Value(PelmoKeys::NtfyUrl));
}
void TAlertSettings::SetNtfyUrl(const QUrl& Url) {
    setPushAddress(FConfig, PelmoKeys::NtfyUrl, Url);
}
QUrl TAlertSettings::WebhookUrl() const {
    return pushAddress(FConfig.Value(PelmoKeys::WebhookUrl));
}
void TAlertSettings::SetWebhookUrl(const QUrl& Url) {
    setPushAddress(FConfig, PelmoKeys::WebhookUrl, Url);
}
bool TAlertSettings::NtfyTokenKept() const {
    return FConfig.Value(PelmoKeys::NtfyTokenKept);
}
void TAlertSettings::SetNtfyTokenKept(bool Kept) {
    FConfig.Set(PelmoKeys::NtfyTokenKept, Kept);
}
bool TAlertSettings::TrayNoticeShown() const {
    return FConfig.Value(PelmoKeys::TrayNoticeShown);
}
void TAlertSettings::SetTrayNoticeShown(bool Shown) {
    FConfig.Set(PelmoKeys::TrayNoticeShown, Shown);
}
bool TAlertSettings::QuietHoursOn() const {
    return FConfig.Value(PelmoKeys::QuietHours);
}
void TAlertSettings::SetQuietHoursOn(bool On) {
    FConfig.Set(PelmoKeys::QuietHours, On);
}
QTime TAlertSettings::QuietFrom() const {
    return storedTime(FConfig, PelmoKeys::QuietFrom);
}
void TAlertSettings::SetQuietFrom(const QTime& From) {
    FConfig.Set(PelmoKeys::QuietFrom, timeText(From));
}
QTime TAlertSettings::QuietUntil() const {
    return storedTime(FConfig, PelmoKeys::QuietUntil);
}
void TAlertSettings::SetQuietUntil(const QTime& Until) {
    FConfig.Set(PelmoKeys::QuietUntil, timeText(Until));
}
