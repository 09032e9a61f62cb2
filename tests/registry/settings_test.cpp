// The saved install folder and the shell folders, on the real hive files.
#include <cstring>
#include <functional>
#include <string>

#include "platform/files/machine.h"
#include "platform/registry/hive.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "system/install_settings.h"
#include "system/shell_folders.h"
#include "tests/registry/reg_values.h"
#include "tests/support/machine_fixture.h"

namespace {

using pg::test::kShellFoldersKey;
using pg::test::kStartupKey;
using pg::test::ReadValue;
using pg::test::Sz;
using pg::test::WriteValue;

// Checks how the install folder is saved and loaded and how shell folders are looked up, through
// real registry values, folders and the user hive file. Tests usually set up a state that works,
// change one thing about it, and then look at the return code, the output bytes and the open
// handle counts. Buffers are filled with a known pattern beforehand, so a stray write shows up.
// Injected faults reach the failure paths that stored data alone cannot. The teardown counts
// leaked keys and find handles before the base fixture is taken down.
class SettingsTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    void TearDown() override {
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        EXPECT_EQ(pg::counters::OpenFindHandles(), 0);
        MachineTest::TearDown();
    }
    // A 300-character path buffer as the wizard holds it: the text, its zero, then whatever
    // the rest of the buffer held.
    static std::string PathBuffer(const std::string& text) {
        // For "C:\\Apps" the text and zero take 8 bytes, and the filler runs from index 8, an 'i',
        // up to index 299. The changing letters make a cut or shifted copy visible.
        std::string buffer = Sz(text);
        while (buffer.size() < 300) buffer.push_back(static_cast<char>('a' + buffer.size() % 26));
        return buffer;
    }
};

// A destination with a guard band behind it, filled with a pattern that shows any write.
struct Destination {
    char path[300];
    char guard[64];
    // Filling through this works because the struct holds nothing but char arrays, with no padding
    // between them.
    Destination() { std::memset(this, 0x5A, sizeof *this); }
    // Looks at all 364 bytes, path and guard alike, so it suits calls that must fail without
    // writing. After a successful load use GuardIntact instead.
    bool Untouched() const {
        for (std::size_t i = 0; i < sizeof *this; ++i)
            if (reinterpret_cast<const unsigned char*>(this)[i] != 0x5A) return false;
        return true;
    }
    bool GuardIntact() const {
        for (char c : guard)
            if (c != 0x5A) return false;
        return true;
    }
};

TEST_P(SettingsTest, SaveThenLoadRoundTripsAll300Bytes) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Apps", nullptr));
    // Exactly 0x10, with no other bit set; the refusal cases below show that an extra attribute
    // makes the load fail.
    ASSERT_EQ(GetFileAttributesA("C:\\Apps"), FILE_ATTRIBUTE_DIRECTORY);
    std::string saved = PathBuffer("C:\\Apps");
    // The key is absent at first, so the save has to create it.
    EXPECT_FALSE(pg::test::KeyExists(HKEY_CURRENT_USER, kStartupKey));
    ASSERT_EQ(SaveInstallDir(saved.data()), 1);

    auto value = ReadValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir");
    ASSERT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.type, REG_SZ);
    EXPECT_EQ(value.bytes, saved);  // 300 bytes, not the text's length plus one
    // On disk, as the next run reads it.
    pg::registry::Hive disk = pg::registry::ParseHive(
        pg::test::ReadHostFile(pg::machine::UserHivePath()), "HKEY_CURRENT_USER");
    // Parsed straight from the file, so a value held only in memory would not pass.
    ASSERT_NE(disk.Find(kStartupKey), nullptr);
    const pg::registry::RegValue* stored = disk.Find(kStartupKey)->FindValue("InstallDir");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->data, saved);

    Destination out;
    ASSERT_EQ(LoadSavedInstallDir(out.path), 1);
    EXPECT_STREQ(out.path, "C:\\Apps");
    // The text and its zero are copied, nothing after it.
    EXPECT_EQ(static_cast<unsigned char>(out.path[8]), 0x5A);
    EXPECT_TRUE(out.GuardIntact());
    // Saving again replaces the value.
    ASSERT_TRUE(CreateDirectoryA("C:\\Other", nullptr));
    // The temporary buffer lives until the end of the full statement, which covers the call.
    ASSERT_EQ(SaveInstallDir(PathBuffer("C:\\Other").data()), 1);
    ASSERT_EQ(LoadSavedInstallDir(out.path), 1);
    EXPECT_STREQ(out.path, "C:\\Other");
}

TEST_P(SettingsTest, LoadRefusesWhatIsNotAPlainExistingFolder) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"directory and archive (0x30)",
         [] {
             ASSERT_TRUE(
                 SetFileAttributesA("C:\\Apps", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE));
             // Confirms the attributes took hold, so the refusal is really about 0x30 and not a
             // plain 0x10 folder.
             ASSERT_EQ(GetFileAttributesA("C:\\Apps"), 0x30u);
         }},
        {"directory and read-only (0x11)",
         [] {
             ASSERT_TRUE(SetFileAttributesA("C:\\Apps",
                                            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
             ASSERT_EQ(GetFileAttributesA("C:\\Apps"), 0x11u);
         }},
        {"directory and hidden (0x12)", [] { ASSERT_TRUE(SetFileAttributesA("C:\\Apps", 0x12)); }},
        {"a deleted folder", [] { ASSERT_TRUE(RemoveDirectoryA("C:\\Apps")); }},
        {"a file",
         [] {
             ASSERT_TRUE(RemoveDirectoryA("C:\\Apps"));
             // The folder is replaced by a file of the same name, so the path still exists but is
             // not a directory.
             pg::test::WriteHostFile(*pg::machine::ToHost("C:\\") + "/Apps", "not a folder");
         }},
        {"REG_EXPAND_SZ",
         [] {
             // Same bytes as an accepted value; only the type differs.
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir", REG_EXPAND_SZ,
                                  PathBuffer("C:\\Apps")),
                       ERROR_SUCCESS);
         }},
        {"REG_BINARY",
         [] {
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir", REG_BINARY,
                                  PathBuffer("C:\\Apps")),
                       ERROR_SUCCESS);
         }},
        {"data over 300 bytes",
         [] {
             // 301 bytes, one more than the destination holds.
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir", REG_SZ,
                                  PathBuffer("C:\\Apps") + "x"),
                       ERROR_SUCCESS);
         }},
        {"300 bytes without a zero",
         [] {
             // 7 characters plus 293 backslashes make exactly 300 bytes, so the size fits but no
             // terminator is found.
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir", REG_SZ,
                                  "C:\\Apps" + std::string(293, '\\')),
                       ERROR_SUCCESS);
         }},
        {"no data at all",
         [] {
             // Zero bytes stored, unlike the next case, which stores a single terminating zero.
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir", REG_SZ, ""),
                       ERROR_SUCCESS);
         }},
        {"an empty path",
         [] {
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir", REG_SZ, Sz("")),
                       ERROR_SUCCESS);
         }},
        {"no InstallDir value",
         [] {
             ASSERT_EQ(pg::test::DeleteValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir"),
                       ERROR_SUCCESS);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start each case from a saved folder that would be accepted.
        SetFileAttributesA("C:\\Apps", FILE_ATTRIBUTE_DIRECTORY);
        // Clears the file left by the "a file" case, which would otherwise block creating the
        // folder. Results are not checked here because in most rounds there is nothing to delete
        // or the folder already exists.
        DeleteFileA("C:\\Apps");
        CreateDirectoryA("C:\\Apps", nullptr);
        // Also puts back the type and data that an earlier case changed or deleted.
        ASSERT_EQ(SaveInstallDir(PathBuffer("C:\\Apps").data()), 1);
        Destination accepted;
        // A control load: since it succeeds, the refusal after prepare can only come from what
        // prepare changed.
        ASSERT_EQ(LoadSavedInstallDir(accepted.path), 1);

        c.prepare();
        Destination out;
        EXPECT_EQ(LoadSavedInstallDir(out.path), 0);
        EXPECT_TRUE(out.Untouched());
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        EXPECT_EQ(pg::counters::OpenFindHandles(), 0);
        SetFileAttributesA("C:\\Apps", FILE_ATTRIBUTE_DIRECTORY);
    }
}

TEST_P(SettingsTest, LoadingOnAFirstRunCreatesNoKey) {
    const std::string before = pg::test::ReadHostFile(pg::machine::UserHivePath());
    Destination out;
    EXPECT_EQ(LoadSavedInstallDir(out.path), 0);
    EXPECT_TRUE(out.Untouched());
    EXPECT_FALSE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\Pelm"));
    // Comparing the whole hive text catches any write at all, not just the key named above.
    EXPECT_EQ(pg::test::ReadHostFile(pg::machine::UserHivePath()), before);
}

TEST_P(SettingsTest, AFailedSaveReportsZeroAndLeavesNoKeyOpen) {
    for (const char* call : {"RegCreateKeyExA", "RegSetValueExA"}) {
        SCOPED_TRACE(call);
        // Failing the create leaves no key to close, while failing the set happens with the key
        // already open, so the second round is the one that tests the close.
        pg::faults::FailNth(call, 1, ERROR_ACCESS_DENIED);
        EXPECT_EQ(SaveInstallDir(PathBuffer("C:\\Apps").data()), 0);
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        // Holds in both rounds, whether the key itself is missing or just the value.
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kStartupKey, "InstallDir").status,
                  ERROR_FILE_NOT_FOUND);
        // Keeps one round's fault from carrying over into the next.
        pg::faults::Reset();
    }
}

TEST_P(SettingsTest, LoadClosesTheKeyWhenTheQueryFails) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Apps", nullptr));
    ASSERT_EQ(SaveInstallDir(PathBuffer("C:\\Apps").data()), 1);
    // Folder and value are both good, so the denied query is the only reason for the load to fail.
    pg::faults::FailNth("RegQueryValueExA", 1, ERROR_ACCESS_DENIED);
    Destination out;
    EXPECT_EQ(LoadSavedInstallDir(out.path), 0);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
}

// ---- Shell folders -------------------------------------------------------------------------

TEST_P(SettingsTest, FontsFolderAsStoredWhateverItsType) {
    // The stored text must come back unchanged: another drive is kept, %SystemRoot% is not
    // expanded, and a trailing backslash is not trimmed.
    struct Case {
        DWORD type;
        const char* stored;
    } cases[] = {{REG_SZ, "D:\\Other Fonts"},
                 {REG_EXPAND_SZ, "%SystemRoot%\\Fonts"},
                 {REG_SZ, "C:\\WINDOWS\\Fonts\\"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts", c.type, Sz(c.stored)),
                  ERROR_SUCCESS);
        char buffer[300];
        ASSERT_EQ(GetFontsDir(buffer, sizeof buffer), 1);
        EXPECT_STREQ(buffer, c.stored);
    }
}

TEST_P(SettingsTest, FontsFolderFallsBackToTheWindowsDirectory) {
    // The cases run in order on one machine without a reset. The second removes the whole key, so
    // the writes in the later ones have to bring it back.
    struct Case {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"no Fonts value",
         [] { ASSERT_EQ(pg::test::DeleteValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts"), 0); }},
        {"no Shell Folders key",
         [] { ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kShellFoldersKey), ERROR_SUCCESS); }},
        {"Fonts longer than the buffer",
         [] {
             // 300 letters and a zero make 301 bytes, one too many for the 300-byte buffer.
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts", REG_SZ,
                                  Sz(std::string(300, 'F'))),
                       ERROR_SUCCESS);
         }},
        {"Fonts without its zero",
         [] {
             // 15 bytes with no terminator, so the size fits but the text cannot be used as a
             // string.
             ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts", REG_SZ,
                                  "D:\\Unterminated"),
                       ERROR_SUCCESS);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        char buffer[300];
        // Leftovers of a rejected value would show against the pattern.
        std::memset(buffer, 0x5A, sizeof buffer);
        ASSERT_EQ(GetFontsDir(buffer, sizeof buffer), 1);
        EXPECT_STREQ(buffer, "C:\\WINDOWS\\Fonts");
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
    }
}

// A Windows directory that cannot be read is a failure, not "\Fonts" under whatever the
// buffer held; neither is a buffer too small for the result written past.
TEST_P(SettingsTest, FontsFolderFailsWhenTheWindowsDirectoryGivesNoRoom) {
    // With no stored value, each call below has to build the path from the Windows directory.
    ASSERT_EQ(pg::test::DeleteValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts"), ERROR_SUCCESS);
    pg::faults::FailAlways("GetWindowsDirectoryA");
    char buffer[300];
    std::memcpy(buffer, "D:\\junk", 8);
    EXPECT_EQ(GetFontsDir(buffer, sizeof buffer), 0);
    pg::faults::Reset();

    // 16 characters and the zero, so 17 bytes.
    const std::size_t fits = std::strlen("C:\\WINDOWS\\Fonts") + 1;
    // 5 is too small even for the directory, 11 holds exactly "C:\\WINDOWS" and its zero but not
    // "\\Fonts", 16 lacks room for the final zero, and 17 fits.
    for (std::size_t size : {std::size_t{5}, std::size_t{11}, fits - 1, fits}) {
        SCOPED_TRACE(size);
        struct {
            char path[32];
            char guard[32];
        } out;
        std::memset(&out, 0x5A, sizeof out);
        int result = GetFontsDir(out.path, static_cast<DWORD>(size));
        EXPECT_EQ(result, size >= fits ? 1 : 0);
        if (result == 1) {
            EXPECT_STREQ(out.path, "C:\\WINDOWS\\Fonts");
        }
        // The array is larger than the size passed in, so everything from that size on must keep
        // the pattern. Bytes below it may change even when the call fails.
        for (std::size_t i = size; i < sizeof out.path; ++i) ASSERT_EQ(out.path[i], 0x5A) << i;
        for (char g : out.guard) ASSERT_EQ(g, 0x5A);
    }
}

TEST_P(SettingsTest, EachShellFolderIsReadUnderItsOwnRootOnly) {
    // Decoys: each name is also stored under the root that its query must not read, with different
    // text, so a lookup in the wrong root returns the wrong string.
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kShellFoldersKey, "Common Programs", REG_SZ,
                         Sz("C:\\User Copy")),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Programs", REG_SZ,
                         Sz("C:\\Machine Copy")),
              ERROR_SUCCESS);
    ASSERT_EQ(
        WriteValue(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Fonts", REG_SZ, Sz("C:\\Machine Fonts")),
        ERROR_SUCCESS);
    struct Case {
        int (*query)(const char*, char*, DWORD*);
        const char* name;
        const char* expected;
    } cases[] = {
        {QueryCommonShellFolder, "Common Programs", "C:\\WINDOWS\\All Users\\Start Menu\\Programs"},
        {QueryUserShellFolder, "Programs", "C:\\WINDOWS\\Start Menu\\Programs"},
        {QueryUserShellFolder, "Fonts", "C:\\WINDOWS\\Fonts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[300];
        // The size goes in as the buffer's capacity and comes back as the stored byte count, zero
        // included, so it is set anew before each query.
        DWORD size = sizeof buffer;
        ASSERT_EQ(c.query(c.name, buffer, &size), 1);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(size, std::strlen(c.expected) + 1);  // the bytes stored
    }
    // Without the machine's value, the user's copy is not used instead.
    ASSERT_EQ(pg::test::DeleteValue(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common Programs"),
              ERROR_SUCCESS);
    char buffer[300];
    DWORD size = sizeof buffer;
    EXPECT_EQ(QueryCommonShellFolder("Common Programs", buffer, &size), 0);
    // The machine's "Programs" decoy is still in place, so a result of 0 shows there is no
    // fallback in this direction either.
    ASSERT_EQ(pg::test::DeleteValue(HKEY_CURRENT_USER, kShellFoldersKey, "Programs"),
              ERROR_SUCCESS);
    size = sizeof buffer;
    EXPECT_EQ(QueryUserShellFolder("Programs", buffer, &size), 0);
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
}

TEST_P(SettingsTest, AShellFolderLargerThanTheBufferIsRefusedUnwritten) {
    struct {
        char path[20];
        char guard[32];
    } out;
    std::memset(&out, 0x5A, sizeof out);
    // The stored path is 30 characters, 31 bytes with its zero, against 20 offered. A full copy
    // would run 11 bytes into the guard, which is wide enough to catch it.
    DWORD size = sizeof out.path;
    EXPECT_EQ(QueryUserShellFolder("Programs", out.path, &size), 0);
    for (char c : out.guard) ASSERT_EQ(c, 0x5A);
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
}

PG_ON_BOTH_STACKS(SettingsTest);

}  // namespace
