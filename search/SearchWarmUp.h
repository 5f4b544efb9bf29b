#pragma once

// Starts building, off the UI thread, what the first search would otherwise
// build while the user waits for it: the code page tables. Sets the allocator
// up, before the threads of the searches start, for handing back what they free.
void PrepareSearches();
