#pragma once

#include <string>

// The record each result row carries: the address of the listing's own page,
// as code page 936 text.
struct TTickData {
    std::string Url;
};
