#pragma once

#include <QString>

#include <array>
#include <string>

// The record each result row carries: the address of the listing's own page,
// as code page 936 text.
struct TTickData {
    std::string Url;
};

// One listing as the list shows it: its five cells (title, train number,
// carriage type, departure date, update time), and its row's record.
struct TTicketListing {
    static constexpr int ColumnCount = 5;
    std::array<QString, ColumnCount> Cells;
    TTickData Data;
};
