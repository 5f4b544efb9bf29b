// Turning the site's result page into rows: UTF-8 decoding into code page 936
// and the listing pattern.
#include "TicketPage.h"

#include "Cp936.h"
#include "PelmoMain.h"
#include "TextPattern.h"

// Verbatim as the site's pages have always been matched: 147 characters,
// seven groups (1-4 clickTicket's arguments, 5 href, 6 title, 7 update time).
const char TicketPattern[] =
    R"PAT(clickTicket\('(.*?)', '(.*?)', '(.*?)', '(.*?)'\);\" href\=\"(.*?)\" title\=\"(.*?)" target\=\"_blank\">.*?\<\/a>.*?\<li class\=\"\"\>(.*?)\<\/li\>)PAT";

std::string DecodeUtf8Page(const std::string& raw) {
    std::string text;
    // A page of nothing but blanks and control characters decodes to nothing;
    // any other page is decoded whole, its outer white space included.
    const bool blank = std::all_of(raw.begin(), raw.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    if (blank) return text;

    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    const size_t n = raw.size();
    text.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned lead = bytes[i];
        if (lead < 0x80) {  // ASCII is the same in both encodings
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Continuation bytes are taken as they come, without checking their
        // top bits; there is no four-byte form, and a sequence cut off at the
        // end of the page is dropped.
        unsigned unit;
        if (lead < 0xC0) {
            unit = lead;
        } else if (lead < 0xE0) {
            if (i + 1 >= n) break;
            unit = (lead & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
            i += 1;
        } else {
            if (i + 2 >= n) break;
            unit = (lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
            i += 2;
        }
        Cp936::AppendUnit(text, static_cast<char16_t>(unit));
        ++i;
    }
    return text;
}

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
