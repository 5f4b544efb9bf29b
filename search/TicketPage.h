#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "search/TicketListing.h"

class TSearchChannel;
class TTextPattern;

// The columns of one listing as the page gives them, in code page 936.
struct TTicketRow {
    std::string Title;         // the anchor's title attribute
    std::string TrainNo;       // clickTicket's first argument
    std::string CarriageType;  // second argument
    std::string DepartDate;    // third argument
    std::string UpdateTime;    // the next list item with an empty class
    std::string Url;           // fourth argument: the listing's own page
};

// The pattern one listing of the result page matches.
extern const char TicketPattern[];

// Runs the listing pattern over decoded page text and hands each listing to
// onRow in page order; onRow returns false to stop early.
void ExtractTicketRows(const std::string& text, const std::function<bool(TTicketRow&&)>& onRow);

// The same over a text that grows, a piece at a time: each call hands over
// the listings that no text to come can change, and the rest once the text
// is whole. Rows come out as ExtractTicketRows gives them for the whole text.
class TTicketRowReader {
public:
    TTicketRowReader();
    ~TTicketRowReader();
    TTicketRowReader(const TTicketRowReader&) = delete;
    TTicketRowReader& operator=(const TTicketRowReader&) = delete;

    // Text is the text of the call before with more after it. Returns false
    // once onRow has asked to stop.
    bool Read(std::string_view text, bool whole, const std::function<bool(TTicketRow&&)>& onRow);

private:
    std::unique_ptr<TTextPattern> FPattern;
};

// Texts that repeat from listing to listing (train numbers, carriage types,
// dates): each is converted once, and every row that has it shares that copy.
class TRepeatedTexts {
public:
    QString Of(std::string&& gbk);

private:
    std::unordered_map<std::string, QString> FTexts;  // by the page's own bytes
};

// A listing as the list shows it, its texts in Unicode; with repeated, the
// cells other than the title are shared with other rows.
TTicketListing ListingOf(TTicketRow&& row, TRepeatedTexts* repeated = nullptr);

// Extracts the listings of decoded page text and hands them, in page order,
// to the channel's report as rows of search number Search, in batches on the
// UI thread, without waiting for each to be taken. Stops once the report has
// turned a batch away. Runs on a worker.
void ParseTicketPage(TSearchChannel& Channel, const std::string& Text, std::uint64_t Search);

// The same for the page as it was read (UTF-8): decoded a piece at a time,
// each piece's listings extracted before the next piece is decoded, so the
// first rows reach the list without waiting for the whole page to be decoded.
void ParseRawTicketPage(TSearchChannel& Channel, std::string_view Raw, std::uint64_t Search);
