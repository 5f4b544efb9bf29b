#pragma once

// Hands memory the program has freed back to the system. A search of
// thousands of listings frees several megabytes of page text at its end,
// which the allocator would otherwise keep for the life of the process.
void ReleaseFreedMemory();
