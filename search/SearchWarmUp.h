#pragma once

// Starts building, off the UI thread, what the first search would otherwise
// build while the user waits for it: the code page tables.
void PrepareSearches();
