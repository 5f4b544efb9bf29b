#pragma once

#include <QString>
#include <QTime>
#include <QUrl>
#include <memory>

class TPelmoConfig;

// What the user set up for being told away from the window, in the [Alerts]
// section of the program's settings file: start at login, urgent desktop
// notifications, the phone's ntfy topic and webhook addresses, and the quiet
// hours. The ntfy token is never kept here, only whether the secret store
// holds one. Unknown values and wrong types read as the defaults (all off, no
// address, quiet from 23:00 until 07:00 once switched on).
class TAlertSettings {
public:
    // The program's settings file (INI, in the application's configuration folder).
    static QString DefaultPath();
    // Over a settings file of its own.
    explicit TAlertSettings(const QString& FilePath = DefaultPath());
    // Over the program's one settings object, which outlives this.
    explicit TAlertSettings(TPelmoConfig& Config);
    ~TAlertSettings();

    bool StartAtLogin() const;
    void SetStartAtLogin(bool On);
    bool Urgent() const;
    void SetUrgent(bool On);
    // Empty when unset or not an address a push may go to.
    QUrl NtfyUrl() const;
    void SetNtfyUrl(const QUrl& Url);
    QUrl WebhookUrl() const;
    void SetWebhookUrl(const QUrl& Url);
    // Whether the desktop's secret store holds an ntfy token for the program.
    bool NtfyTokenKept() const;
    void SetNtfyTokenKept(bool Kept);
    // Whether the user has been told once that closing the window keeps watching.
    bool TrayNoticeShown() const;
    void SetTrayNoticeShown(bool Shown);

    // Quiet hours: from From until Until, local times of day, each day;
    // From after Until spans midnight. A time that does not read as one has
    // its default.
    bool QuietHoursOn() const;
    void SetQuietHoursOn(bool On);
    QTime QuietFrom() const;
    void SetQuietFrom(const QTime& From);
    QTime QuietUntil() const;
    void SetQuietUntil(const QTime& Until);

    // A push goes only to an absolute http or https address with a host.
    static bool IsPushAddress(const QUrl& Url);

    QString FilePath() const;
    // Writes what was set to the file now.
    void Sync();

private:
    std::unique_ptr<TPelmoConfig> FOwned;
    TPelmoConfig& FConfig;
};
