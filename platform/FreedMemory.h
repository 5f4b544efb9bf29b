#pragma once

// Hands memory the program has freed back to the system. A search of
// thousands of listings frees several megabytes of page text at its end,
// which the allocator would otherwise keep for the life of the process.
void ReleaseFreedMemory();

// Sets the allocator up so that what a search frees can go back: blocks of a
// megabyte and more (a page, its decoded text) are mapped on their own and
// return the moment they are freed, and threads share two heaps, not one per
// thread, since the end of a thread's heap is out of trimming's reach. Once
// per process, as early as may be; later calls do nothing.
void PrepareMemoryReturn();
