#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "PelmoSettings.h"

// One setting of the settings file: where it stands ("Section/Key") and the
// value it has when the file does not set it, or sets something unusable.
template <typename T>
struct TConfigKey {
    const char* Name;
    T Default;
};

// Every setting the program reads or writes, by name, with its type and
// default: the site, who is told, the window's memory and the watches. A new
// setting is one line here (and, for a type not read yet, one ReadStored
// overload).
namespace PelmoKeys {
// The site and its maker's pages (the command line may override them).
inline const TConfigKey<QString> TicketSiteRoot{"Site/TicketSiteRoot",
                                                QString::fromUtf8(::TicketSiteRoot)};
inline const TConfigKey<QString> AdListUrl{"Site/AdListUrl", QString::fromUtf8(::AdListUrl)};
inline const TConfigKey<QString> HomePageUrl{"Site/HomePageUrl", QString::fromUtf8(::HomePageUrl)};
inline const TConfigKey<QString> NewsSiteUrl{"Site/NewsSiteUrl", QString::fromUtf8(::NewsSiteUrl)};
// Being told away from the window. The ntfy token itself is never kept here.
inline const TConfigKey<bool> StartAtLogin{"Alerts/StartAtLogin", false};
inline const TConfigKey<bool> Urgent{"Alerts/Urgent", false};
inline const TConfigKey<QString> NtfyUrl{"Alerts/NtfyUrl", QString()};
inline const TConfigKey<QString> WebhookUrl{"Alerts/WebhookUrl", QString()};
inline const TConfigKey<bool> NtfyTokenKept{"Alerts/NtfyTokenKept", false};
inline const TConfigKey<bool> TrayNoticeShown{"Alerts/TrayNoticeShown", false};
// Quiet hours: from and until, local times of day ("HH:mm"); they may span midnight.
inline const TConfigKey<bool> QuietHours{"Alerts/QuietHours", false};
inline const TConfigKey<QString> QuietFrom{"Alerts/QuietFrom", QStringLiteral("23:00")};
inline const TConfigKey<QString> QuietUntil{"Alerts/QuietUntil", QStringLiteral("07:00")};
// The window's memory.
inline const TConfigKey<QByteArray> WindowGeometry{"Window/Geometry", QByteArray()};
inline const TConfigKey<QStringList> ColumnWidths{"List/ColumnWidths", QStringList()};
inline const TConfigKey<int> HandSortColumn{"List/SortColumn", -1};
inline const TConfigKey<int> HandSortOrder{"List/SortOrder", 0};
inline const TConfigKey<QString> LastSearchText{"Search/LastText", QString()};
inline const TConfigKey<bool> WatchPanelShown{"Watch/PanelShown", false};
// The watches: their interval, which one the window showed (none: the search
// by hand), and the array of remembered watches with each entry's keys.
inline const TConfigKey<int> IntervalMinutes{"Watch/IntervalMinutes", 5};
inline const TConfigKey<QString> ShownWatch{"Watch/Shown", QString()};
inline constexpr char WatchesArray[] = "Watches";
inline const TConfigKey<QString> WatchText{"Text", QString()};
inline const TConfigKey<QString> WatchFilter{"Filter", QString()};
inline const TConfigKey<bool> WatchOn{"On", true};
inline const TConfigKey<int> WatchSortColumn{"SortColumn", -1};
inline const TConfigKey<int> WatchSortOrder{"SortOrder", 0};
// The train types it lets through (bits of TrainType, 15 for all), the first
// and last departure date (yyyy-MM-dd; none: that end open), and whether it
// sits out the rounds. An entry written before these were kept has none of
// them: every type, any date, going.
inline const TConfigKey<int> WatchTypes{"Types", 15};
inline const TConfigKey<QString> WatchFrom{"From", QString()};
inline const TConfigKey<QString> WatchTo{"To", QString()};
inline const TConfigKey<bool> WatchPaused{"Paused", false};
}  // namespace PelmoKeys

// A value of the file as a setting's type; false when it is not one (a list
// where a text is wanted, a number that does not parse, ...). An empty text
// counts as not set; only what the program writes counts as a flag on.
bool ReadStored(const QVariant& stored, QString& value);
bool ReadStored(const QVariant& stored, bool& value);
bool ReadStored(const QVariant& stored, int& value);
bool ReadStored(const QVariant& stored, QByteArray& value);
bool ReadStored(const QVariant& stored, QStringList& value);

// The user's settings file (INI), read and written through the named keys of
// PelmoKeys; one object over the file, handed to whoever needs it. Keys the
// program does not know are left alone; a key the file lacks, or holds in a
// form its type cannot take, has its default. Says when a key changes.
class TPelmoConfig : public QObject {
    Q_OBJECT

public:
    // PelmoSearch.ini in the application's configuration folder
    // ($XDG_CONFIG_HOME/PelmoSearch/ on Linux).
    static QString DefaultFileName();

    explicit TPelmoConfig(const QString& fileName = DefaultFileName(), QObject* parent = nullptr);

    QString FileName() const { return FSettings.fileName(); }
    // The file itself, for the arrays (the remembered watches).
    QSettings& Settings() { return FSettings; }

    // The value the file gives key, when it gives one of the key's type.
    template <typename T>
    std::optional<T> Stored(const TConfigKey<T>& key) const {
        const QString name = QString::fromLatin1(key.Name);
        T value;
        if (FSettings.contains(name) && ReadStored(FSettings.value(name), value)) return value;
        return std::nullopt;
    }

    template <typename T>
    T Value(const TConfigKey<T>& key) const {
        return Stored(key).value_or(key.Default);
    }

    // Writes key (soon; Sync writes at once) and says so when it changed.
    template <typename T>
    void Set(const TConfigKey<T>& key, const T& value) {
        const QString name = QString::fromLatin1(key.Name);
        const QVariant stored = QVariant::fromValue(value);
        if (FSettings.contains(name) && FSettings.value(name) == stored) return;
        FSettings.setValue(name, stored);
        emit Changed(name);
    }
    void Remove(const char* key);

    // Writes what was set to the file now; false when the file cannot be written.
    bool Sync();

signals:
    // The key of that name ("Section/Key") was set to another value.
    void Changed(const QString& Key);

private:
    QSettings FSettings;
};
