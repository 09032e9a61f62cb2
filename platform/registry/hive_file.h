// Hive files on disk: reads that refuse what is not a hive, and locked read-modify-write that
// replaces the file whole. Not thread-safe by itself; the registry calls serialise their use
// within the process.
//
// The lock protocol, for any program that edits the hives of a machine root: take an exclusive
// flock(2) on "registry.lock" in the machine root (open it without following a link and
// without truncating it; create it when missing), read the hive, write the new text to a new
// file in the same folder, rename it over the hive, then close the lock file. Readers take no
// lock: a rename replaces the file whole.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/registry/hive.h"

namespace pg::registry {

// Why a hive file cannot be used: not a regular file, or not REGEDIT4 text.
inline constexpr LONG kErrorBadDb = 1009;        // ERROR_BADDB
inline constexpr LONG kErrorCantRead = 1012;     // ERROR_CANTREAD
inline constexpr LONG kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
inline constexpr long long kMaxHiveBytes = 64LL << 20;

// The hive as the file holds it now; a missing file is an empty hive. ERROR_SUCCESS, or why
// the file cannot be read: ERROR_ACCESS_DENIED, kErrorBadDb (a link, a folder, a device, a
// FIFO; text that is not REGEDIT4), kErrorFileTooLarge (above kMaxHiveBytes), kErrorCantRead.
LONG ReadHiveFile(const std::string& hivePath, const std::string& rootName,
                  std::shared_ptr<const Hive>* hive);

// Under the machine's registry lock: reads the hive afresh, lets 'change' edit it, and when it
// returns ERROR_SUCCESS with *changed set, writes it to a new temporary file and renames that
// into place. The file keeps its mode, and its owner when root rewrites it; a file this user
// may not write is refused with ERROR_ACCESS_DENIED rather than replaced. Returns change's
// result, a read error from above, or ERROR_CANTWRITE when the file could not be written.
LONG ModifyHiveFile(const std::string& hivePath, const std::string& rootName,
                    const std::function<LONG(Hive& hive, bool* changed)>& change);

// Writes a new hive file (temporary file and rename), without the lock: for booting.
bool WriteHiveFile(const std::string& hivePath, const Hive& hive);

// The parse of a hive is reused while the file's bytes are the same; PGSETUP_HIVE_CACHE=off
// parses every read afresh.
bool HiveCacheEnabled();

}  // namespace pg::registry
