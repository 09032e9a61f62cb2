/*
 * Picks the answer each contract case is held to. ExpectAnswer looks the scenario up in a constant
 * table by its exact text: without a row it compares with the answer the case passed in, with a
 * row it compares with the column OnWine selects and leaves the passed answer aside. Nothing here
 * changes at run time, so cases may run in any order.
 */
#include "tests/contract/known_differences.h"

#include <gtest/gtest.h>

#include <iterator>

namespace pg::contract {

namespace {

constexpr const char* kMissingDrive =
    "Windows answers ERROR_PATH_NOT_FOUND for any path on a drive that does not exist; Wine "
    "answers ERROR_FILE_NOT_FOUND when the name is at the drive's first level. The system tells "
    "only success from failure.";
constexpr const char* kArchiveBit =
    "Windows keeps exactly the bits that were set (FILE_ATTRIBUTE_NORMAL when none is); Wine "
    "reports every plain file as archive. The system only tests the read-only, directory and "
    "temporary bits.";

constexpr const char* kNullDevice =
    "Wine opens the host's null device: reads find nothing, writes and copies to it vanish, and "
    "a folder made there is not made. The stand-in opens no device of the host and refuses "
    "every call on one, so that no install step can believe it placed something that is not "
    "there.";

const KnownDifference kKnownDifferences[] = {
    {"FindFirstFileA T:\\dir\\f.txt\\in", "fail 123", "fail 3",
     "Windows reports a path through a file as a missing path; ERROR_INVALID_NAME is Wine's own. "
     "The system only tells found from not found."},
    {"FindFirstFileA T:\\dir\\*.*", "found 0x10 .", "fail 87",
     "The system probes one path at a time and never lists a folder; the stand-in refuses a "
     "pattern, so that one reaching a probe shows up as a fault."},
    {"FindClose a second time", "ok", "fail 6",
     "Wine takes a closed find handle again; to Windows it is an invalid handle. The stand-in "
     "refuses it, so that a second close in the system shows up as a fault."},
    {"CloseHandle INVALID_HANDLE_VALUE", "ok", "fail 6",
     "The value is also the current process's pseudo-handle, which Windows and Wine close "
     "harmlessly. The stand-in refuses it, so that closing the result of a failed CreateFileA "
     "shows up as a fault."},
    {"CreateDirectoryA Q:\\Folder", "fail 2", "fail 3", kMissingDrive},
    {"RemoveDirectoryA Q:\\d", "fail 2", "fail 3", kMissingDrive},
    {"DeleteFileA Q:\\f.txt", "fail 2", "fail 3", kMissingDrive},
    {"GetFileAttributesA Q:\\f.txt", "fail 2", "fail 3", kMissingDrive},
    {"CopyFileA to a missing drive", "fail 2", "fail 3", kMissingDrive},
    {"GetFileAttributesA of a file set read-only", "0x21", "0x1", kArchiveBit},
    {"SetFileAttributesA 128 then GetFileAttributesA", "0x20", "0x80", kArchiveBit},
    {"CreateFileA OPEN_EXISTING on the null device", "ok", "fail 5", kNullDevice},
    {"CreateFileA CREATE_ALWAYS on the null device", "ok", "fail 5", kNullDevice},
    {"CreateDirectoryA on the null device", "ok", "fail 5", kNullDevice},
    {"RemoveDirectoryA on the null device", "fail 6", "fail 5", kNullDevice},
    {"DeleteFileA on the null device", "fail 87", "fail 5", kNullDevice},
    {"CopyFileA from the null device", "fail 87", "fail 5", kNullDevice},
    {"CopyFileA to the null device", "ok", "fail 5", kNullDevice},
};

}  // namespace

// Scans in table order and returns the first match, so a second row for the same scenario would
// never be reached. The pointer leads into the static table; callers do not free it.
const KnownDifference* FindKnownDifference(const std::string& scenario) {
    for (const auto& row : kKnownDifferences) {
        // The null test must come first, since comparing a std::string with a null pointer is
        // undefined.
        if (row.scenario != nullptr && scenario == row.scenario) return &row;
    }
    return nullptr;
}

// Settled at compile time, not by probing the system: a _WIN32 build is held to Wine's column
// wherever it runs.
bool OnWine() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

void ExpectAnswer(const std::string& scenario, const std::string& observed,
                  const std::string& common) {
    const KnownDifference* row = FindKnownDifference(scenario);
    if (row == nullptr) {
        EXPECT_EQ(observed, common) << scenario << " (not a known difference)";
        return;
    }
    // For "CreateDirectoryA Q:\Folder" this expects "fail 2" in the Windows build and "fail 3"
    // elsewhere, whatever `common` says.
    EXPECT_EQ(observed, OnWine() ? row->wine : row->standIn)
        << scenario << " (a known difference: " << row->reason << ")";
}

}  // namespace pg::contract
