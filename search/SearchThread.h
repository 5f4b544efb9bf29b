#pragma once

#include "SearchRequest.h"

#include <cstdint>
#include <memory>
#include <string>

class TSearchChannel;

// Extracts the listings of decoded page text and hands them, in page order,
// to the channel's report as rows of search number Search, in batches on the
// UI thread. Stops as soon as the report wants no more. Runs on a worker.
void ParseTicketPage(TSearchChannel& Form, const std::string& Text, std::uint64_t Search);

// The worker of search number Search: holds the channel's SearchLock for its
// whole run, fetches the address the report gives and hands over its rows,
// telling the report how it goes. A refresh that gets its page leaves the
// final status to the report's SearchEnded, which knows what was new.
void SearchThreadProc(std::shared_ptr<TSearchChannel> Form, std::uint64_t Search,
                      TSearchKind Kind = TSearchKind::Search);

// Starts building, off the UI thread, what the first search would otherwise
// build while the user waits for it: the code page tables.
void PrepareSearches();
