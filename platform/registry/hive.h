// One registry hive in memory, and its REGEDIT4 text form.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace pg::registry {

struct RegValue {
    std::string name;  // "" is the default value
    DWORD type = 0;
    std::string data;  // the bytes exactly as stored
};

struct RegKey {
    std::string path;  // as first spelled, without the root name; "" for the root key
    std::vector<RegValue> values;

    const RegValue* FindValue(std::string_view name) const;
    // Replaces the value of that name (found case-insensitively) or appends it.
    void SetValue(std::string_view name, DWORD type, std::string data);
    bool DeleteValue(std::string_view name);
};

// A key path relative to a root: "" or names joined by single backslashes, each of 1 to 255
// characters with no control character.
bool IsValidKeyPath(std::string_view path);

// Lower-case ASCII form of a key path or name: the registry finds names case-insensitively.
std::string FoldName(std::string_view name);

class Hive {
  public:
    explicit Hive(std::string rootName) : rootName_(std::move(rootName)) {}

    const std::string& RootName() const { return rootName_; }

    // Keys by folded path; the root key "" always exists.
    const RegKey* Find(std::string_view path) const;
    RegKey* Find(std::string_view path);
    // Finds or creates the key and every missing parent; created tells whether the key
    // itself was new. Existing components keep their spelling.
    RegKey& Ensure(std::string_view path, bool* created = nullptr);
    bool HasSubkeys(std::string_view path) const;
    bool Erase(std::string_view path);

    // Keys in path order, the root first (parents always precede their subkeys).
    const std::map<std::string, RegKey>& Keys() const { return keys_; }

  private:
    std::string rootName_;  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
    std::map<std::string, RegKey> keys_{{"", RegKey{}}};
};

// REGEDIT4 text: sections of other roots, deletions and lines that do not parse are skipped.
Hive ParseHive(std::string_view text, const std::string& rootName);
std::string SerializeHive(const Hive& hive);

}  // namespace pg::registry
