#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "watch/PelmoConfig.h"

// The four addresses the program talks to, as code page 936 text like every
// string of the program. Unless told otherwise, the compiled-in ones.
struct TSiteAddresses {
    std::string TicketSiteRoot = ::TicketSiteRoot;  // ends with "/"
    std::string AdListUrl = ::AdListUrl;
    std::string HomePageUrl = ::HomePageUrl;
    std::string NewsSiteUrl = ::NewsSiteUrl;
};

// What kind of address a setting holds: a site root gets a trailing slash,
// as the search path is appended to it.
enum class TAddressKind { Page, SiteRoot };

// The address text as the program uses it, or nothing with *why set when it
// is not an absolute http or https address (a site root may have no query or
// fragment either, as the search path follows it).
std::optional<QString> CheckedAddress(const QString& text, TAddressKind kind, QString* why);

// One address setting: its key in the settings file, the command-line option
// that overrides it, and where it goes.
struct TSiteSetting {
    const TConfigKey<QString>& Key;
    const char* Option;
    const char* Description;
    TAddressKind Kind;
    std::string TSiteAddresses::*Field;
};
const std::array<TSiteSetting, 4>& SiteSettings();

// The addresses in use: each as the command line gives it (given(option)),
// else as the settings file does, else compiled in. Nothing, with *error
// naming the value, when one given on the command line is not usable; one of
// the settings file that is not is left for its default, with a line for
// *warnings naming the value and the file.
std::optional<TSiteAddresses> ResolveSiteAddresses(
    const TPelmoConfig& config,
    const std::function<std::optional<QString>(const QString& option)>& given, QString* error,
    QStringList* warnings = nullptr);
