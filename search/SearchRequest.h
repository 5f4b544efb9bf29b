#pragma once

#include "HttpGet.h"

#include <QString>
#include <QTime>
#include <QUrl>

#include <string>
#include <string_view>

// The search address for a query: the site root, the fixed search path and
// the query text exactly as typed (code page 936 bytes, nothing escaped).
std::string SearchAddress(std::string_view siteRoot, std::string_view queryGbk);

// The URL the address is fetched from. Bytes that may not stand in an HTTP
// request target (blanks, quotes, "#", non-ASCII bytes, ...) are
// percent-encoded; everything else, "&", "=" and "%" included, goes as it is.
QUrl SearchRequestUrl(std::string_view address);

// What the search sends as its client identity.
THttpGetOptions SearchHttpOptions();

// What a search is run for: one the user asked for, whose rows fill an
// emptied list, or a refresh of the watched search, whose page the list is
// brought in line with. The two speak differently in the status bar.
enum class TSearchKind { Search, Refresh };

// The status text of a search that is running.
QString SearchBusyText(TSearchKind kind = TSearchKind::Search);

// The status text a finished search leaves in panel 0. A refresh that got
// its page says what was new, which only whoever shows the list knows: see
// RefreshDoneText.
QString SearchDoneText(const THttpGetResult& result, TSearchKind kind = TSearchKind::Search);

// The status text of a refresh that got its page: how many listings were new
// (of those the user's filter lets through, when filtered) and when it ended.
QString RefreshDoneText(int newCount, QTime ended, bool filtered = false);
