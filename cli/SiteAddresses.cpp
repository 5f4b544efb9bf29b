/*
 * Decides which site addresses the program uses. SiteSettings ties each address to its key,
 * option, kind and field, and ResolveSiteAddresses walks that table, taking the command line
 * first, then the settings file, then the built-in default. Values from the first two pass through
 * CheckedAddress.
 */
#include "cli/SiteAddresses.h"

#include <QUrl>

#include "platform/Cp936.h"

std::optional<QString> CheckedAddress(const QString& text, TAddressKind kind, QString* why) {
    // Strict, with a host: a setting the user typed is checked before any
    // fetch, so that the user is told what is wrong with it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        *why = QStringLiteral("not an http or https address");
        return std::nullopt;
    }
    if (kind == TAddressKind::Page) return text;
    // Paths are appended to a root, which a query or fragment at its end would spoil.
    if (url.hasQuery() || url.hasFragment()) {
        *why = QStringLiteral("no site root: it has a query or fragment");
        return std::nullopt;
    }
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

// The command line builds its options from this table too, so a row serves both.
const std::array<TSiteSetting, 4>& SiteSettings() {
    static const std::array<TSiteSetting, 4> settings{{
        {PelmoKeys::TicketSiteRoot, "site", "The ticket-listing site searched (its root address).",
         TAddressKind::SiteRoot, &TSiteAddresses::TicketSiteRoot},
        {PelmoKeys::AdListUrl, "ad-list", "The XML ad list the window's status bar shows.",
         TAddressKind::Page, &TSiteAddresses::AdListUrl},
        {PelmoKeys::HomePageUrl, "home-page", "The maker's home page the window links to.",
         TAddressKind::Page, &TSiteAddresses::HomePageUrl},
        {PelmoKeys::NewsSiteUrl, "news-site", "The news site the window links to.",
         TAddressKind::Page, &TSiteAddresses::NewsSiteUrl},
    }};
    return settings;
}

std::optional<TSiteAddresses> ResolveSiteAddresses(
    const TPelmoConfig& config,
    const std::function<std::optional<QString>(const QString& option)>& given, QString* error,
    QStringList* warnings) {
    TSiteAddresses addresses;
    for (const TSiteSetting& setting : SiteSettings()) {
        const QString option = QString::fromLatin1(setting.Option);
        QString source;
        std::optional<QString> text = given(option);
        if (text) {
            // The leading dashes also mark the source as an option; the test below relies on them
            // to choose between an error and a warning.
            source = QStringLiteral("--") + option;
        } else if ((text = config.Stored(setting.Key))) {
            // For "Site/AdListUrl" the message names "AdListUrl in [Site] of" and the file.
            const QString name = QString::fromLatin1(setting.Key.Name);
            source = name.section(QLatin1Char('/'), 1) + QStringLiteral(" in [") +
                     name.section(QLatin1Char('/'), 0, 0) + QStringLiteral("] of ") +
                     config.FileName();
        } else {
            // An empty value in the file also ends here, since ReadStored counts it as not set.
            continue;  // compiled in
        }
        QString why;
        const std::optional<QString> address = CheckedAddress(*text, setting.Kind, &why);
        if (!address) {
            const QString said =
                source + QStringLiteral(": \"") + *text + QStringLiteral("\" is ") + why;
            // A broken settings file does not keep the program from starting:
            // the value falls back to its default, and standard error says so.
            if (source.startsWith(QStringLiteral("--"))) {
                *error = said;
                return std::nullopt;
            }
            // warnings may be null; error may not, as a bad option writes to it unconditionally.
            if (warnings) warnings->append(said + QStringLiteral("; the default is used"));
            continue;
        }
        // The row's member pointer picks the field to fill, and the address is stored as code page
        // 936 bytes.
        addresses.*setting.Field = Cp936::FromUnicode(*address);
    }
    return addresses;
}
