// Stored attribute bits on file systems without user extended attributes: kept in a file of
// their own beside the machine's data, keyed by the file's host path and identity.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/win32/types.h"

namespace pg::machine::sidecar {

void NoteUnsupported(dev_t device);
bool InUse(dev_t device);
std::optional<DWORD> Load(const std::string& hostPath, const struct stat& st);
bool Save(const std::string& hostPath, const struct stat& st, std::optional<DWORD> stored);
// Drops the entry of a path that was removed or replaced.
void Forget(const std::string& hostPath, const struct stat& st);

}  // namespace pg::machine::sidecar
