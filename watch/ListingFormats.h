#pragma once

#include <QByteArray>
#include <QStringView>
#include <optional>
#include <vector>

#include "search/TicketListing.h"
#include "watch/StoredOffer.h"

// The forms listings are written out in, for scripts and spreadsheets.
enum class TListingFormat { Tsv, Csv, Json };

// The format of a name as the command line takes it ("tsv", "csv", "json").
std::optional<TListingFormat> ListingFormatNamed(QStringView name);

// The listings in the format, as UTF-8: the title, train number, carriage
// type, departure date, update time and listing address of each, in order.
//   tsv: a header line, then one line a listing, fields split by tabs; tabs,
//        line breaks and every other control character (C0, DEL, C1) inside
//        a field become blanks.
//   csv: a byte-order mark, a header line, then one record a listing
//        (RFC 4180: CRLF line ends, fields quoted where they need it); a
//        field that starts with = + - @, a tab or a carriage return, which a
//        spreadsheet would run as a formula, is quoted and starts with '.
//   json: one array of objects with the keys title, train, carriage,
//        departure, updated and url.
QByteArray FormatListings(const std::vector<TTicketListing>& listings, TListingFormat format);

// A watch's history as csv, written as the csv format is: the six fields of each offer, then when
// it was first and last seen and since when it is gone (empty while listed), as local times
// "yyyy-MM-dd HH:mm:ss".
QByteArray FormatHistoryCsv(const std::vector<TStoredOffer>& offers);

// One listing a watch found, as one line of UTF-8 JSON ending with a line
// feed: an object with the keys of the json format and watch, the watch's text.
QByteArray FormatListingLine(const TTicketListing& listing, const QString& watch);
