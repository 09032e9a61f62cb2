// The install manifest: every file and directory of the product's distribution tree.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t ENTRY_FONT = 0x01;
inline constexpr std::uint32_t ENTRY_DLL = 0x02;
inline constexpr std::uint32_t ENTRY_NOJOURNAL = 0x04;
inline constexpr std::uint32_t ENTRY_DIRECTORY = 0x08;
inline constexpr std::uint32_t ENTRY_SYSTEM = 0x10;
inline constexpr std::uint32_t ENTRY_SKIP = 0x20;
inline constexpr std::uint32_t ENTRY_TEMPLATE = 0x40;
inline constexpr std::uint32_t ENTRY_ALL_FLAGS = 0x7F;

inline constexpr int kManifestNameSize = 101;
inline constexpr int kManifestDirSize = 103;

struct ManifestEntry {
    char name[kManifestNameSize];  // own name, zero-filled
    char dir[kManifestDirSize];    // "" or "/A/B", relative to the tree's root, zero-filled
    std::uint32_t flags;
};
static_assert(sizeof(ManifestEntry) == 208);
static_assert(offsetof(ManifestEntry, name) == 0);
static_assert(offsetof(ManifestEntry, dir) == 101);
static_assert(offsetof(ManifestEntry, flags) == 204);

// Supplied by the manifest compiled into the program (generated from the tree at build time).
extern const ManifestEntry g_manifest[];
extern const std::int32_t g_manifestCount;
