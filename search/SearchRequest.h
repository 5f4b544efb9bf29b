#pragma once

#include <QUrl>
#include <string>
#include <string_view>

#include "platform/HttpGet.h"

// The search address for a query: the site root, the fixed search path and
// the query text exactly as typed (code page 936 bytes, nothing escaped).
std::string SearchAddress(std::string_view siteRoot, std::string_view queryGbk);

// The URL the address is fetched from. Bytes that may not stand in an HTTP
// request target (blanks, quotes, "#", non-ASCII bytes, ...) are
// percent-encoded; everything else, "&", "=" and "%" included, goes as it is.
QUrl SearchRequestUrl(std::string_view address);

// What the search sends as its client identity.
THttpGetOptions SearchHttpOptions();
