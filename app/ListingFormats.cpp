/*
 * Writes ticket listings as TSV, CSV or JSON in UTF-8, and single listings as lines of JSON. Every
 * form takes its values from fieldsOf() and its names from kFieldNames, matched by position, so
 * the two must keep the same order and length.
 */
#include "ListingFormats.h"

#include "Cp936.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// The fields of a listing, by the names the header and the keys use.
constexpr std::array<const char*, 6> kFieldNames{"title",     "train",   "carriage",
                                                 "departure", "updated", "url"};

// The five cells are text already; the address is still in code page 936 and is decoded here.
std::array<QString, 6> fieldsOf(const TTicketListing& listing) {
    return {listing.Cells[0], listing.Cells[1], listing.Cells[2],
            listing.Cells[3], listing.Cells[4], Cp936::ToUnicode(listing.Data.Url)};
}

// This form has no quoting, so a tab or line break inside a field would start a new column or row.
// Each becomes one space.
QString tsvField(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

// Quotes inside are doubled before the outer ones go on: a "b" becomes "a ""b""". Fields without
// special characters stay bare.
QString csvField(QString text) {
    static const QString needQuotes = QStringLiteral(",\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return needQuotes.contains(c); }))
        return text;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One line a listing after a header line, fields through quote and joined by
// separator.
QByteArray delimited(const std::vector<TTicketListing>& listings, QString (*quote)(QString),
                     QChar separator, const QString& lineEnd) {
    QString text;
    QStringList line;
    for (const char* name : kFieldNames) line << QString::fromLatin1(name);
    // Written even when there are no listings.
    text += line.join(separator) + lineEnd;
    for (const TTicketListing& listing : listings) {
        line.clear();
        // The returned array lives until the loop ends, so its strings can be moved out.
        for (QString& field : fieldsOf(listing)) line << quote(std::move(field));
        text += line.join(separator) + lineEnd;
    }
    return text.toUtf8();
}

// QJsonObject keeps its keys sorted, so the output does not follow the order of kFieldNames.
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

// Matches the exact lower-case names; "CSV" gives nullopt.
std::optional<TListingFormat> ListingFormatNamed(QStringView name) {
    if (name == u"tsv") return TListingFormat::Tsv;
    if (name == u"csv") return TListingFormat::Csv;
    if (name == u"json") return TListingFormat::Json;
    return std::nullopt;
}

QByteArray FormatListings(const std::vector<TTicketListing>& listings, TListingFormat format) {
    switch (format) {
        case TListingFormat::Tsv:
            return delimited(listings, tsvField, QLatin1Char('\t'), QStringLiteral("\n"));
        case TListingFormat::Csv:
            // The mark tells spreadsheets the text is UTF-8.
            return QByteArrayLiteral("\xEF\xBB\xBF") +
                   delimited(listings, csvField, QLatin1Char(','), QStringLiteral("\r\n"));
        case TListingFormat::Json:
            return json(listings);
    }
    return {};
}

// Ends in \n, so that lines can be written one after another.
QByteArray FormatListingLine(const TTicketListing& listing, const QString& watch) {
    QJsonObject object = objectOf(listing);
    object.insert(QLatin1String("watch"), watch);
    // Compact JSON escapes line breaks inside the texts, so the line stays one.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
