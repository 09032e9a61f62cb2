#include "journal/journal_arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace pg::journal {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kAlign = 8;

// At the start of every chunk; a block's chunk is found by rounding its address down.
struct Chunk {
    std::size_t live;  // blocks handed out and not yet freed
    std::size_t used;  // bytes taken from the chunk's start, this header included
    std::size_t bytes;
};

constexpr std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}
constexpr std::size_t kHeader = RoundUp(sizeof(Chunk), kAlign);

std::mutex g_mutex;
Chunk* g_current = nullptr;  // where new blocks go
std::size_t g_chunks = 0;

Chunk* ChunkOf(void* block) {
    auto address = reinterpret_cast<std::uintptr_t>(block);
    return reinterpret_cast<Chunk*>(address & ~(std::uintptr_t{kChunkBytes} - 1));
}

// A chunk of at least bytes, aligned to kChunkBytes so that ChunkOf finds its header from any
// block in its first kChunkBytes (a chunk of its own holds one block, right behind it).
Chunk* NewChunk(std::size_t bytes) {
    bytes = RoundUp(bytes, kChunkBytes);
    // Aligned new rather than aligned_alloc, which the Windows C library does not have.
    void* memory = ::operator new (bytes, std::align_val_t{kChunkBytes}, std::nothrow);
    if (memory == nullptr) return nullptr;
    auto* chunk = static_cast<Chunk*>(memory);
    chunk->live = 0;
    chunk->used = kHeader;
    chunk->bytes = bytes;
    ++g_chunks;
    return chunk;
}

void FreeChunk(Chunk* chunk) {
    ::operator delete (chunk, std::align_val_t{kChunkBytes});
    --g_chunks;
}

void* Take(Chunk* chunk, std::size_t size) {
    void* block = reinterpret_cast<char*>(chunk) + chunk->used;
    chunk->used += size;
    ++chunk->live;
    return block;
}

bool FromEnvironment() {
    const char* value = std::getenv("PGSETUP_JOURNAL_ARENA");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

}  // namespace

bool ArenaInUse() {
    static const bool inUse = FromEnvironment();
    return inUse;
}

void* ArenaAllocate(std::size_t size) {
    if (!ArenaInUse()) return std::malloc(size);
    if (size > SIZE_MAX - kChunkBytes - kHeader) return nullptr;
    size = RoundUp(size == 0 ? 1 : size, kAlign);
    std::lock_guard lock(g_mutex);
    // A block larger than a quarter chunk gets one of its own, so that a chunk never stands
    // mostly empty behind one long path.
    if (size > (kChunkBytes - kHeader) / 4) {
        Chunk* own = NewChunk(kHeader + size);
        return own != nullptr ? Take(own, size) : nullptr;
    }
    if (g_current == nullptr || g_current->used + size > g_current->bytes) {
        Chunk* fresh = NewChunk(kChunkBytes);
        if (fresh == nullptr) return nullptr;
        // The chunk given up stays while it holds blocks; its last free hands it back.
        if (g_current != nullptr && g_current->live == 0) {
            FreeChunk(g_current);
        }
        g_current = fresh;
    }
    return Take(g_current, size);
}

void ArenaFree(void* block) {
    if (block == nullptr) return;
    if (!ArenaInUse()) {
        std::free(block);
        return;
    }
    std::lock_guard lock(g_mutex);
    Chunk* chunk = ChunkOf(block);
    if (--chunk->live > 0) return;
    if (chunk == g_current) {
        chunk->used = kHeader;  // empty again: reused from its start
        return;
    }
    FreeChunk(chunk);
}

std::size_t ArenaChunks() {
    std::lock_guard lock(g_mutex);
    return g_chunks;
}

}  // namespace pg::journal
