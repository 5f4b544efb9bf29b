#include "watch/ListingFormats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/Cp936.h"

namespace {

// The fields of a listing, by the names the header and the keys use.
constexpr std::array<const char*, 6> kFieldNames{"title",     "train",   "carriage",
                                                 "departure", "updated", "url"};

std::array<QString, 6> fieldsOf(const TTicketListing& listing) {
    return {listing.Cells[0], listing.Cells[1], listing.Cells[2],
            listing.Cells[3], listing.Cells[4], Cp936::ToUnicode(listing.Data.Url)};
}

// TSV is read by scripts and shown on terminals: a control character would
// split the line or, as an escape sequence, drive the terminal. Each becomes
// a blank, as tabs and line breaks always have.
QString tsvField(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = QLatin1Char(' ');
    return text;
}

// Spreadsheets read a cell that starts with one of these as a formula (a tab
// or carriage return may be dropped before one).
bool readAsFormula(const QString& text) {
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && formulaStart.contains(text.front());
}

// Every CSV cell goes through here. One that a spreadsheet would read as a
// formula starts with a quote mark, so that it shows as the text it is.
QString csvField(QString text) {
    static const QString needQuotes = QStringLiteral(",\"\r\n");
    const bool formula = readAsFormula(text);
    if (!formula &&
        std::none_of(text.begin(), text.end(), [](QChar c) { return needQuotes.contains(c); }))
        return text;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + (formula ? QStringLiteral("'") : QString()) + text + QLatin1Char('"');
}

QStringList headerOf(std::initializer_list<const char*> more = {}) {
    QStringList names;
    for (const char* name : kFieldNames) names << QString::fromLatin1(name);
    for (const char* name : more) names << QString::fromLatin1(name);
    return names;
}

QStringList listOf(const TTicketListing& listing) {
    const std::array<QString, 6> fields = fieldsOf(listing);
    return QStringList(fields.begin(), fields.end());
}

// The header line, then one line a record, fields through quote and joined
// by separator.
QByteArray delimited(const QStringList& header, const std::vector<QStringList>& records,
                     QString (*quote)(QString), QChar separator, const QString& lineEnd) {
    QString text = header.join(separator) + lineEnd;
    for (const QStringList& record : records) {
        QStringList line;
        for (const QString& field : record) line << quote(field);
        text += line.join(separator) + lineEnd;
    }
    return text.toUtf8();
}

QByteArray csv(const QStringList& header, const std::vector<QStringList>& records) {
    // The mark tells spreadsheets the text is UTF-8.
    return QByteArrayLiteral("\xEF\xBB\xBF") +
           delimited(header, records, csvField, QLatin1Char(','), QStringLiteral("\r\n"));
}

// Local time, as the history shows it and spreadsheets read it; empty for none.
QString timeField(const QDateTime& at) {
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QString();
}

QJsonObject objectOf(const TTicketListing& listing) {
    QJsonObject object;
    const std::array<QString, 6> fields = fieldsOf(listing);
    for (size_t i = 0; i < fields.size(); ++i)
        object.insert(QLatin1String(kFieldNames[i]), fields[i]);
    return object;
}

QByteArray json(const std::vector<TTicketListing>& listings) {
    QJsonArray array;
    for (const TTicketListing& listing : listings) array.append(objectOf(listing));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}  // namespace

std::optional<TListingFormat> ListingFormatNamed(QStringView name) {
    if (name == u"tsv") return TListingFormat::Tsv;
    if (name == u"csv") return TListingFormat::Csv;
    if (name == u"json") return TListingFormat::Json;
    return std::nullopt;
}

QByteArray FormatListings(const std::vector<TTicketListing>& listings, TListingFormat format) {
    std::vector<QStringList> records;
    if (format != TListingFormat::Json)
        for (const TTicketListing& listing : listings) records.push_back(listOf(listing));
    switch (format) {
        case TListingFormat::Tsv:
            return delimited(headerOf(), records, tsvField, QLatin1Char('\t'),
                             QStringLiteral("\n"));
        case TListingFormat::Csv:
            return csv(headerOf(), records);
        case TListingFormat::Json:
            return json(listings);
    }
    return {};
}

QByteArray FormatHistoryCsv(const std::vector<TStoredOffer>& offers) {
    std::vector<QStringList> records;
    for (const TStoredOffer& offer : offers)
        records.push_back(listOf(offer.Listing)
                          << timeField(offer.FirstSeen) << timeField(offer.LastSeen)
                          << timeField(offer.GoneSince));
    return csv(headerOf({"first seen", "last seen", "gone since"}), records);
}

QByteArray FormatListingLine(const TTicketListing& listing, const QString& watch) {
    QJsonObject object = objectOf(listing);
    object.insert(QLatin1String("watch"), watch);
    // Compact JSON escapes line breaks inside the texts, so the line stays one.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
