// Room for journal entries, taken from large blocks instead of one heap block per entry.
//
// A large install journals tens of thousands of entries of a few dozen bytes each; the heap
// adds a header and rounds each one up, a third of the journal's memory at that size. Entries
// here are packed 8-byte aligned into 64 KiB chunks, each counting the entries it still holds;
// a chunk is handed back when its last entry is freed (the newest chunk is kept for reuse). An
// entry too large for a chunk gets a chunk of its own. Entries may be freed in any order and
// from any thread. PGSETUP_JOURNAL_ARENA=0 gives every entry its own heap block instead.
#pragma once

#include <cstddef>

namespace pg::journal {

// size bytes, 8-byte aligned, or null when there is no memory.
void* ArenaAllocate(std::size_t size);
// Frees what ArenaAllocate returned; null is ignored.
void ArenaFree(void* block);

// The chunks held now (a chunk of its own counts as one): what a test needs to see that
// freeing hands memory back.
std::size_t ArenaChunks();
// Whether entries come from chunks (read once, from PGSETUP_JOURNAL_ARENA).
bool ArenaInUse();

}  // namespace pg::journal
