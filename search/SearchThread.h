#pragma once

#include <cstdint>
#include <memory>

class TSearchChannel;

// The worker of search number Search: holds the channel's SearchLock for its
// whole run, fetches the address the report gives when the search starts and
// hands over its rows, then tells the report how the fetch went.
void SearchThreadProc(std::shared_ptr<TSearchChannel> Channel, std::uint64_t Search);
