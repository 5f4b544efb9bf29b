#pragma once

// Hands memory the program has freed back to the system. A search of
// thousands of listings frees several megabytes of page text at its end,
// which the allocator would otherwise keep for the life of the process.
void ReleaseFreedMemory();

// Has blocks of a megabyte and more (a page, its decoded text) mapped on
// their own, so each goes back to the system the moment it is freed. Without
// it the allocator, once such a block is freed, keeps later ones of that size
// in a thread's heap, where trimming cannot reach. Once per process, before
// the first page is read.
void MapLargeBlocksApart();
