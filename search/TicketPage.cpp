// The listings of a decoded result page.
#include "TicketPage.h"

#include "Cp936.h"
#include "TextPattern.h"

// Verbatim as the site's pages have always been matched: 147 characters,
// seven groups (1-4 clickTicket's arguments, 5 href, 6 title, 7 update time).
const char TicketPattern[] =
    R"PAT(clickTicket\('(.*?)', '(.*?)', '(.*?)', '(.*?)'\);\" href\=\"(.*?)\" title\=\"(.*?)" target\=\"_blank\">.*?\<\/a>.*?\<li class\=\"\"\>(.*?)\<\/li\>)PAT";

void ExtractTicketRows(const std::string& text, const std::function<bool(TTicketRow&&)>& onRow) {
    TTextPattern engine(TicketPattern);
    bool found = engine.Exec(text);
    while (found) {
        TTicketRow row{std::string(engine.Match(6)), std::string(engine.Match(1)),
                       std::string(engine.Match(2)), std::string(engine.Match(3)),
                       std::string(engine.Match(7)), std::string(engine.Match(4))};
        if (!onRow(std::move(row))) return;
        found = engine.ExecNext();
    }
}

TTicketListing ListingOf(TTicketRow&& row) {
    return TTicketListing{{Cp936::ToUnicode(row.Title), Cp936::ToUnicode(row.TrainNo),
                           Cp936::ToUnicode(row.CarriageType), Cp936::ToUnicode(row.DepartDate),
                           Cp936::ToUnicode(row.UpdateTime)},
                          TTickData{std::move(row.Url)}};
}
