// Hive files on disk: cached reads, and locked read-modify-write that replaces the file whole.
// Not thread-safe by itself; the registry calls serialise their use within the process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/registry/hive.h"

namespace pg::registry {

// The hive as the file holds it now; a missing file is an empty hive. Reuses the last parse
// while the file's identity (inode, size, times) is unchanged.
std::shared_ptr<const Hive> ReadHiveFile(const std::string& hivePath, const std::string& rootName);

// Under the machine's registry lock: reads the hive afresh, lets 'change' edit a copy, and
// when it returns ERROR_SUCCESS with *changed set, writes the copy to a temporary file and
// renames it into place. Returns change's result, or ERROR_CANTWRITE when the file could
// not be written.
LONG ModifyHiveFile(const std::string& hivePath, const std::string& rootName,
                    const std::function<LONG(Hive& hive, bool* changed)>& change);

// Writes a hive file whole (temporary file and rename), without the lock: for booting.
bool WriteHiveFile(const std::string& hivePath, const Hive& hive);

}  // namespace pg::registry
