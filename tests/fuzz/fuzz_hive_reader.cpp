// The hive reader on arbitrary file contents: the text is written as the user hive, then
// read back through the registry calls, as the installer reads it. A hive that can be read
// must come back byte for byte when nothing changed, and lose nothing when something did.
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/files/machine.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

using Snapshot = std::map<std::pair<std::string, std::string>, std::pair<DWORD, std::string>>;

// Every value by folded key path and folded name.
Snapshot Values(const pg::registry::Hive& hive) {
    Snapshot values;
    hive.ForEachKey([&](const pg::registry::RegKey& key) {
        std::string path = pg::registry::FoldName(key.Path());
        for (const pg::registry::RegValue& v : key.Values())
            values[{path, pg::registry::FoldName(v.name)}] = {v.type, v.data};
    });
    return values;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void QueryThroughTheCalls() {
    const char* keys[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          "Software\\Pelm\\Pageglow\\Startup", "Software", ""};
    const char* values[] = {"Fonts", "Programs", "InstallDir", nullptr, ""};
    for (const char* keyName : keys) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            continue;
        for (const char* valueName : values) {
            BYTE buffer[300];
            DWORD bytes = sizeof(buffer);
            DWORD type = 0;
            LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, buffer, &bytes);
            if (rc == ERROR_SUCCESS && bytes > sizeof(buffer)) __builtin_trap();
        }
        RegCloseKey(key);
    }
}

// Rewrites after a change: every value but the changed one is as it was, and the rewritten
// text reads back as what the hive holds.
void CheckRewrite(const std::string& text) {
    pg::registry::Hive hive = pg::registry::ParseHive(text, "HKEY_CURRENT_USER");
    if (!text.empty() && hive.Text() != text) __builtin_trap();
    Snapshot expected = Values(hive);

    // A value changed in the first key that has one, and one added to a new key.
    pg::registry::RegKey* changedKey = nullptr;
    std::string changedName;
    hive.ForEachKey([&](const pg::registry::RegKey& key) {
        if (changedKey == nullptr && !key.Values().empty()) {
            changedKey = hive.Find(key.Path());
            changedName = key.Values().front().name;
        }
    });
    if (changedKey != nullptr) {
        hive.SetValue(*changedKey, changedName, 3, "\x01\x02");
        expected[{pg::registry::FoldName(changedKey->Path()),
                  pg::registry::FoldName(changedName)}] = {3, "\x01\x02"};
    }
    pg::registry::RegKey& added = hive.Ensure("Software\\Fuzz\\Added");
    hive.SetValue(added, "V", 1, std::string("v\0", 2));
    expected[{"software\\fuzz\\added", "v"}] = {1, std::string("v\0", 2)};

    std::string rewritten = hive.Text();
    pg::registry::Hive again = pg::registry::ParseHive(rewritten, "HKEY_CURRENT_USER");
    if (Values(again) != expected) __builtin_trap();
    if (again.Text() != rewritten) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pg::fuzz::MachineRoot();
    const std::string path = pg::machine::UserHivePath();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream hive(path, std::ios::binary | std::ios::trunc);
        hive.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    QueryThroughTheCalls();
    if (pg::counters::OpenKeys() != 0) __builtin_trap();

    if (!pg::registry::IsHiveText(text)) {
        // Not a hive: a write through the calls is refused and the file stays as it was.
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) == ERROR_SUCCESS)
            __builtin_trap();
        if (ReadAll(path) != text) __builtin_trap();
        return 0;
    }
    CheckRewrite(text);
    // Through the calls: a write leaves every value that was read in place.
    auto before = Values(pg::registry::ParseHive(text, "HKEY_CURRENT_USER"));
    before.erase({"software\\fuzz", "written"});
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        __builtin_trap();
    const BYTE value[] = "written";
    if (RegSetValueExA(key, "Written", 0, 1, value, sizeof value) != ERROR_SUCCESS)
        __builtin_trap();
    RegCloseKey(key);
    auto after = Values(pg::registry::ParseHive(ReadAll(path), "HKEY_CURRENT_USER"));
    after.erase({"software\\fuzz", "written"});
    if (after != before) __builtin_trap();
    return 0;
}
