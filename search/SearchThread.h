#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TSearchChannel;

// Extracts the listings of decoded page text and hands them, in page order,
// to the channel's report as rows of search number Search, in batches on the
// UI thread. Stops as soon as the report wants no more. Runs on a worker.
void ParseTicketPage(TSearchChannel& Channel, const std::string& Text, std::uint64_t Search);

// The worker of search number Search: holds the channel's SearchLock for its
// whole run, fetches the address the report gives when the search starts and
// hands over its rows, then tells the report how the fetch went.
void SearchThreadProc(std::shared_ptr<TSearchChannel> Channel, std::uint64_t Search);

// Starts building, off the UI thread, what the first search would otherwise
// build while the user waits for it: the code page tables.
void PrepareSearches();
