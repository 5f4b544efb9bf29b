#include "alerts/AlertSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("Alerts/");

}  // namespace

QString TAlertSettings::DefaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("PelmoSearch.ini"));
}

TAlertSettings::TAlertSettings(const QString& FilePath)
    : FSettings(std::make_unique<QSettings>(FilePath, QSettings::IniFormat)) {}

TAlertSettings::~TAlertSettings() = default;

QString TAlertSettings::FilePath() const {
    return FSettings->fileName();
}

void TAlertSettings::Sync() {
    FSettings->sync();
}

bool TAlertSettings::Flag(const QString& key) const {
    // Only what the program writes counts as on; anything else is the default.
    const QString value = FSettings->value(kSection + key).toString().trimmed().toLower();
    return value == QStringLiteral("true") || value == QStringLiteral("1");
}

void TAlertSettings::SetFlag(const QString& key, bool on) {
    FSettings->setValue(kSection + key, on);
}

QUrl TAlertSettings::Address(const QString& key) const {
    const QUrl url(FSettings->value(kSection + key).toString(), QUrl::StrictMode);
    return IsPushAddress(url) ? url : QUrl();
}

void TAlertSettings::SetAddress(const QString& key, const QUrl& url) {
    if (IsPushAddress(url))
        FSettings->setValue(kSection + key, url.toString(QUrl::FullyEncoded));
    else
        FSettings->remove(kSection + key);
}

bool TAlertSettings::IsPushAddress(const QUrl& Url) {
    const QString scheme = Url.scheme().toLower();
    return Url.isValid() &&
           (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !Url.host().isEmpty();
}

bool TAlertSettings::StartAtLogin() const {
    return Flag(QStringLiteral("StartAtLogin"));
}
void TAlertSettings::SetStartAtLogin(bool On) {
    SetFlag(QStringLiteral("StartAtLogin"), On);
}
bool TAlertSettings::Urgent() const {
    return Flag(QStringLiteral("Urgent"));
}
void TAlertSettings::SetUrgent(bool On) {
    SetFlag(QStringLiteral("Urgent"), On);
}
QUrl TAlertSettings::NtfyUrl() const {
    return Address(QStringLiteral("NtfyUrl"));
}
void TAlertSettings::SetNtfyUrl(const QUrl& Url) {
    SetAddress(QStringLiteral("NtfyUrl"), Url);
}
QUrl TAlertSettings::WebhookUrl() const {
    return Address(QStringLiteral("WebhookUrl"));
}
void TAlertSettings::SetWebhookUrl(const QUrl& Url) {
    SetAddress(QStringLiteral("WebhookUrl"), Url);
}
bool TAlertSettings::NtfyTokenKept() const {
    return Flag(QStringLiteral("NtfyTokenKept"));
}
void TAlertSettings::SetNtfyTokenKept(bool Kept) {
    SetFlag(QStringLiteral("NtfyTokenKept"), Kept);
}
bool TAlertSettings::TrayNoticeShown() const {
    return Flag(QStringLiteral("TrayNoticeShown"));
}
void TAlertSettings::SetTrayNoticeShown(bool Shown) {
    SetFlag(QStringLiteral("TrayNoticeShown"), Shown);
}
