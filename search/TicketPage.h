#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "search/TicketListing.h"

class TSearchChannel;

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
