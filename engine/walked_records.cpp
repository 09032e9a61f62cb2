#include "engine/walked_records.h"

#include <cstdlib>

#include "engine/manifest.h"
#include "platform/win32.h"

namespace {

constexpr std::uintptr_t kPage = 4096;

bool ReleaseWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("PGSETUP_RELEASE_MANIFEST");
        return value == nullptr || value[0] != '0';
    }();
    return wanted;
}

}  // namespace

void ReleaseWalkedRecords(std::int32_t walked) {
    if (walked <= 0 || walked % kRecordsPerRelease != 0 || walked > g_manifestCount) return;
    if (!ReleaseWanted()) return;
    const auto table = reinterpret_cast<std::uintptr_t>(&g_manifest[0]);
    // Everything behind the walk, not only the last batch: a page released earlier can have
    // come back with its neighbours when the walk read a page beside it.
    const std::uintptr_t from = table / kPage * kPage;
    const std::uintptr_t to =
        (table + static_cast<std::uintptr_t>(walked) * sizeof(ManifestEntry)) / kPage * kPage;
    // The result is always "not locked": the release is what is wanted, not an unlock.
    if (to > from) VirtualUnlock(reinterpret_cast<void*>(from), to - from);
}
