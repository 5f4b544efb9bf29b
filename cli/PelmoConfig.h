#pragma once

#include <QSettings>
#include <QString>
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

// The settings the program reads, by name. A new setting is one line here
// (and, for a type not read yet, one ReadStored overload).
namespace PelmoKeys {
inline const TConfigKey<QString> TicketSiteRoot{"Site/TicketSiteRoot",
                                                QString::fromUtf8(::TicketSiteRoot)};
inline const TConfigKey<QString> AdListUrl{"Site/AdListUrl", QString::fromUtf8(::AdListUrl)};
inline const TConfigKey<QString> HomePageUrl{"Site/HomePageUrl", QString::fromUtf8(::HomePageUrl)};
inline const TConfigKey<QString> NewsSiteUrl{"Site/NewsSiteUrl", QString::fromUtf8(::NewsSiteUrl)};
}  // namespace PelmoKeys

// A value of the file as a setting's type; false when it is not one (a list
// where a text is wanted, a number that does not parse, ...). An empty text
// counts as not set.
bool ReadStored(const QVariant& stored, QString& value);

// The user's settings file (INI), read through named keys. Keys the program
// does not know are left alone; a key the file lacks, or holds in a form its
// type cannot take, has its default.
class TPelmoConfig {
public:
    // PelmoSearch.ini in the application's configuration folder
    // ($XDG_CONFIG_HOME/PelmoSearch/ on Linux).
    static QString DefaultFileName();

    explicit TPelmoConfig(const QString& fileName = DefaultFileName());

    QString FileName() const { return FSettings.fileName(); }
    // The file itself, for what the window remembers (see TWindowMemory).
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

private:
    QSettings FSettings;
};
