// The journal's entry room: blocks that never overlap, keep their bytes, and go back to the
// system once freed, in whatever order and from whatever thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal.h"
#include "journal/journal_arena.h"

namespace pg::test {
namespace {

using pg::journal::ArenaAllocate;
using pg::journal::ArenaChunks;
using pg::journal::ArenaFree;

struct Block {
    unsigned char* at;
    std::size_t size;
    unsigned char fill;
};

// Blocks of the sizes journal entries come in, and now and then one far larger than a chunk.
std::vector<Block> AllocateMany(std::mt19937& random, int count) {
    std::vector<Block> blocks;
    std::uniform_int_distribution<std::size_t> small(1, 340);
    for (int i = 0; i < count; ++i) {
        std::size_t size = small(random);
        if (i % 997 == 0) size = 20 * 1024;
        if (i % 4999 == 0) size = 200 * 1024 + 3;
        auto* at = static_cast<unsigned char*>(ArenaAllocate(size));
        EXPECT_NE(at, nullptr);
        if (at == nullptr) continue;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 8, 0u) << "block " << i;
        const auto fill = static_cast<unsigned char>(i * 131 + 7);
        std::memset(at, fill, size);
        blocks.push_back({at, size, fill});
    }
    return blocks;
}

bool Intact(const Block& block) {
    return std::all_of(block.at, block.at + block.size,
                       [&](unsigned char c) { return c == block.fill; });
}

enum class Order { NewestFirst, OldestFirst, Shuffled };

class JournalArenaOrder : public ::testing::TestWithParam<Order> {};

TEST_P(JournalArenaOrder, BlocksKeepTheirBytesAndEveryChunkGoesBackOnceFreed) {
    if (!pg::journal::ArenaInUse()) GTEST_SKIP() << "PGSETUP_JOURNAL_ARENA=0";
    std::mt19937 random(17);
    std::vector<Block> blocks = AllocateMany(random, 30000);
    ASSERT_EQ(blocks.size(), 30000u);
    EXPECT_GT(ArenaChunks(), 10u);
    for (const Block& block : blocks) ASSERT_TRUE(Intact(block));

    switch (GetParam()) {
        case Order::NewestFirst:
            std::reverse(blocks.begin(), blocks.end());
            break;
        case Order::OldestFirst:
            break;
        case Order::Shuffled:
            std::shuffle(blocks.begin(), blocks.end(), random);
            break;
    }
    // Half freed: the rest still holds its bytes, whatever chunks went back meanwhile.
    const std::size_t half = blocks.size() / 2;
    for (std::size_t i = 0; i < half; ++i) ArenaFree(blocks[i].at);
    for (std::size_t i = half; i < blocks.size(); ++i) ASSERT_TRUE(Intact(blocks[i])) << i;
    for (std::size_t i = half; i < blocks.size(); ++i) ArenaFree(blocks[i].at);
    // Only the chunk that new blocks go to may stay.
    EXPECT_LE(ArenaChunks(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Orders, JournalArenaOrder,
                         ::testing::Values(Order::NewestFirst, Order::OldestFirst,
                                           Order::Shuffled));

TEST(JournalArena, ABlockTooLargeForAChunkHasOneOfItsOwnAndGivesItBack) {
    if (!pg::journal::ArenaInUse()) GTEST_SKIP() << "PGSETUP_JOURNAL_ARENA=0";
    void* small = ArenaAllocate(40);
    const std::size_t before = ArenaChunks();
    for (std::size_t size :
         {std::size_t{16 * 1024 + 1}, std::size_t{64 * 1024}, std::size_t{3 * 64 * 1024 + 5}}) {
        auto* large = static_cast<unsigned char*>(ArenaAllocate(size));
        ASSERT_NE(large, nullptr);
        std::memset(large, 0xA5, size);
        EXPECT_EQ(ArenaChunks(), before + 1) << size;
        ArenaFree(large);
        EXPECT_EQ(ArenaChunks(), before) << size;
    }
    ArenaFree(small);
    ArenaFree(nullptr);
    EXPECT_EQ(ArenaAllocate(SIZE_MAX), nullptr);
}

// Chains built and taken apart on several threads at once, as a run's worker and a test's own
// thread may: every entry keeps its path, and all the memory comes back.
TEST(JournalArena, ChainsOnSeveralThreadsKeepTheirPaths) {
    constexpr int kThreads = 4;
    constexpr int kEntries = 20000;
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            JournalEntry sentinel{JOURNAL_END};
            JournalEntry* head = &sentinel;
            for (int i = 0; i < kEntries; ++i) {
                const std::string path = "C:\\T" + std::to_string(t) + "\\F" +
                                         std::to_string(i / 100) + "\\n" + std::to_string(i);
                head = JournalPush(head, JOURNAL_FILE, path.c_str());
            }
            for (int i = kEntries - 1; i >= 0; --i) {
                const std::string path = "C:\\T" + std::to_string(t) + "\\F" +
                                         std::to_string(i / 100) + "\\n" + std::to_string(i);
                if (head == &sentinel || JournalEntryPath(head) != path) ++wrong[t];
                if (head != &sentinel) head = JournalPop(head);
            }
            if (head != &sentinel) ++wrong[t];
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    if (pg::journal::ArenaInUse()) {
        EXPECT_LE(ArenaChunks(), 1u);
    }
}

}  // namespace
}  // namespace pg::test
