#pragma once

#include <cstdint>
#include <memory>

class TSearchChannel;

// The worker of search number Search: holds the channel's SearchLock for its
// whole run, fetches the address the report gives when the search starts and
// hands over its rows, then tells the report how the fetch went.
void SearchThreadProc(std::shared_ptr<TSearchChannel> Channel, std::uint64_t Search);

// Where a worker stands, for finding where a search's time goes.
enum class TSearchPhase { RequestSent, PageRead, Decoded, Extracted };
// A function every worker calls, on its own thread, as it passes each phase;
// none unless one is set (the benchmarks set one before any search starts).
void SetSearchPhaseProbe(void (*Probe)(TSearchPhase));
void NoteSearchPhase(TSearchPhase Phase);
