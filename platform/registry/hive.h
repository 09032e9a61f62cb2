// One registry hive in memory, and its REGEDIT4 text form.
//
// The hive keeps the file's own lines: a line it does not understand (a comment, a section of
// another root, a form another editor wrote) stays where it was, byte for byte, and a rewrite
// touches only the lines of what changed. So a hive read and written again without a change is
// the same file.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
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

class RegKey;

// One line of the file as it stands (a wrapped value: all its lines), with its line end.
struct HiveLine {
    std::string text;
    RegKey* key = nullptr;  // the key whose header or value this line is; null for others
    bool section = false;   // opens a section: a header of ours or of anything else
    std::string valueName;  // folded, for a value line of a key
    std::string suffix;     // what followed a value's data (a comment), kept when it changes
};
using HiveLines = std::list<HiveLine>;

class RegKey {
  public:
    const std::vector<RegValue>& Values() const { return values_; }
    // Found case-insensitively.
    const RegValue* FindValue(std::string_view name) const;
    // As first spelled, without the root name; "" for the root key.
    std::string Path() const;

  private:
    friend class Hive;
    friend class HiveReader;

    std::string name_;  // this component, as first spelled
    RegKey* parent_ = nullptr;
    std::map<std::string, std::unique_ptr<RegKey>> children_;  // by folded name
    std::vector<RegValue> values_;
    std::vector<HiveLines::iterator> valueLines_;    // the line that defines each value
    std::map<std::string, std::size_t> valueIndex_;  // folded name to its place in values_

    static constexpr std::size_t kNoValue = static_cast<std::size_t>(-1);
    std::size_t IndexOf(std::string_view name) const;
    // The last header or value line of this key; a key without one exists only as the parent
    // of keys that have one.
    bool placed_ = false;
    HiveLines::iterator lastLine_;
};

// Windows keeps a key tree at most 512 levels deep.
constexpr std::size_t kMaxKeyDepth = 512;

// A key path relative to a root: "" or names joined by single backslashes, each of 1 to 255
// characters with no control character, at most kMaxKeyDepth of them.
bool IsValidKeyPath(std::string_view path);

// Lower-case ASCII form of a key path or name: the registry finds names case-insensitively.
std::string FoldName(std::string_view name);

// Whether text can be read as a hive: empty, or REGEDIT4 text (a UTF-8 byte-order mark
// allowed before it) holding no zero byte. Anything else, UTF-16 among it, is not ours to
// rewrite.
bool IsHiveText(std::string_view text);

class Hive {
  public:
    // A hive with no keys, as a missing file is.
    explicit Hive(std::string rootName);
    Hive(Hive&&) = default;
    Hive& operator=(Hive&&) = default;
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& RootName() const { return rootName_; }

    // The root key "" always exists.
    const RegKey* Find(std::string_view path) const;
    RegKey* Find(std::string_view path);
    // Finds or creates the key and every missing parent; created tells whether the key
    // itself was new. Existing components keep their spelling. The path must be valid.
    RegKey& Ensure(std::string_view path, bool* created = nullptr);
    // Each returns whether the hive changed: setting a value to what it holds changes nothing.
    bool SetValue(RegKey& key, std::string_view name, DWORD type, std::string data);
    bool DeleteValue(RegKey& key, std::string_view name);
    bool HasSubkeys(std::string_view path) const;
    // Removes a key that has no subkeys, with its sections of the file.
    bool Erase(std::string_view path);

    // Every key, parents before their subkeys.
    void ForEachKey(const std::function<void(const RegKey&)>& visit) const;

    // The file's text: its own lines, with what changed rewritten in place.
    std::string Text() const;

  private:
    friend class HiveReader;
    struct Unplaced {};
    Hive(std::string rootName, Unplaced);

    RegKey& EnsureNode(std::string_view path, bool* created);
    void AppendHeader(RegKey& key);
    HiveLines::iterator InsertAfter(HiveLines::iterator at, HiveLine line);
    void RefreshLastLine(RegKey& key);
    std::string HeaderText(const RegKey& key) const;
    std::string ValueText(const RegValue& value) const;

    std::string rootName_;  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
    std::string newline_ = "\r\n";
    std::unique_ptr<RegKey> root_;
    HiveLines lines_;
};

// Reads REGEDIT4 text. Sections of other roots, deletions and lines that do not parse are
// kept as they are, unread.
Hive ParseHive(std::string_view text, const std::string& rootName);

}  // namespace pg::registry
