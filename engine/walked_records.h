// The compiled manifest is read once, front to back, by the install run. Its records behind
// the walk are never needed again by the run, so their pages are handed back as the walk goes:
// at sixteen times the sample product the table is 12 MB, which would otherwise all stay
// resident until the process ends.
#pragma once

#include <cstdint>

// Releases the pages that lie wholly behind the first `walked` records of g_manifest, once a
// batch of records has been walked; a call between batches does nothing. Reading a record again
// later still works: a released page comes back with the same content. PGSETUP_RELEASE_MANIFEST=0
// turns it off.
void ReleaseWalkedRecords(std::int32_t walked);

// The number of records per release, for tests that check where the batches fall.
inline constexpr std::int32_t kRecordsPerRelease = 512;
