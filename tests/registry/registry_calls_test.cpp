// The registry calls on the real hive files of a fresh machine root.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/registry/hive.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/registry/reg_values.h"
#include "tests/support/machine_fixture.h"

namespace {

using pg::test::kShellFoldersKey;
using pg::test::ReadHostFile;
using pg::test::ReadValue;
using pg::test::Sz;
using pg::test::WriteHostFile;
using pg::test::WriteValue;

// Drives the registry calls against the hive files of a machine root and checks the outcome from
// two sides: through the calls themselves, and in the hive file, either as raw text or parsed
// afresh as another process would see it. Tests usually write with WriteValue or a direct call,
// read back with ReadValue, and then look at the file. Refused calls are checked for their status
// and, in several tests, for leaving the file unchanged. Handles are counted, and the fixture
// expects the count to be zero at the end, so a test has to close what it opens. The constant is
// the status expected from a handle whose key has been deleted.
constexpr LONG kErrorKeyDeleted = 1018;

class RegistryTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    // The count is taken before the base class takes the machine down, so a handle leaked by the
    // test body is reported against that test.
    void TearDown() override {
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        MachineTest::TearDown();
    }

    // The value as a fresh parse of the hive file finds it: what another process reads.
    static const pg::registry::RegValue* OnDisk(const pg::registry::Hive& hive, const char* key,
                                                const char* name) {
        // A missing key and a missing value both give null. The result is reached through 'hive',
        // so callers keep the Hive in a local variable for as long as they use the value.
        const pg::registry::RegKey* found = hive.Find(key);
        return found ? found->FindValue(name) : nullptr;
    }
    // Parses the file's text without going through the registry calls. The result is a snapshot: a
    // write made later does not show in it. The root name selects the headers that belong to this
    // hive.
    static pg::registry::Hive UserHiveOnDisk() {
        return pg::registry::ParseHive(ReadHostFile(pg::machine::UserHivePath()),
                                       "HKEY_CURRENT_USER");
    }
};

// The failing rows matter as much as the others: they show that the per-user and the common
// folders are kept in separate hives and that a lookup in one does not fall back to the other.
TEST_P(RegistryTest, FreshMachineHasTheShellFolders) {
    struct Case {
        HKEY root;
        const char* name;
        LONG status;
        const char* text;
    } cases[] = {
        {HKEY_CURRENT_USER, "Fonts", ERROR_SUCCESS, "C:\\WINDOWS\\Fonts"},
        {HKEY_CURRENT_USER, "Programs", ERROR_SUCCESS, "C:\\WINDOWS\\Start Menu\\Programs"},
        {HKEY_LOCAL_MACHINE, "Common Programs", ERROR_SUCCESS,
         "C:\\WINDOWS\\All Users\\Start Menu\\Programs"},
        {HKEY_CURRENT_USER, "Common Programs", ERROR_FILE_NOT_FOUND, ""},
        {HKEY_LOCAL_MACHINE, "Fonts", ERROR_FILE_NOT_FOUND, ""},
        {HKEY_LOCAL_MACHINE, "Programs", ERROR_FILE_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = ReadValue(c.root, kShellFoldersKey, c.name);
        ASSERT_EQ(value.status, c.status);
        if (c.status != ERROR_SUCCESS) continue;
        EXPECT_EQ(value.type, REG_SZ);
        EXPECT_EQ(value.bytes, Sz(c.text));
    }
}

TEST_P(RegistryTest, QueryFailsWithMoreDataWhenTheValueDoesNotFit) {
    // Seven characters, their zero and 292 more bytes make 300. The bytes after the zero show that
    // the length given by the caller counts, not the length of the string.
    std::string data = Sz("C:\\Apps") + std::string(292, 'x');
    ASSERT_EQ(data.size(), 300u);
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\T", "V", REG_SZ, data), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    struct Case {
        DWORD capacity;
        LONG status;
        DWORD sizeAfter;
    } cases[] = {{0, ERROR_MORE_DATA, 300},
                 {299, ERROR_MORE_DATA, 300},
                 {300, ERROR_SUCCESS, 300},
                 {512, ERROR_SUCCESS, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Larger than the largest capacity tried, 512, and filled with a marker, so that a write
        // past the data or past the stated capacity shows up.
        std::vector<BYTE> buffer(600, 0xEE);
        // Goes in as the room available and comes back as the size of the data, also when the call
        // fails: 299 becomes 300.
        DWORD size = c.capacity;
        DWORD type = 99;
        EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, buffer.data(), &size), c.status);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.status == ERROR_SUCCESS) {
            EXPECT_EQ(type, REG_SZ);
            EXPECT_EQ(std::memcmp(buffer.data(), data.data(), 300), 0);
        }
        // Nothing is written beyond what was stored, nor anything at all on failure.
        std::size_t untouchedFrom = c.status == ERROR_SUCCESS ? 300 : 0;
        // With a capacity of 512 the bytes from 300 on must still be 0xEE: spare room is not
        // cleared or filled. After a failure the check starts at 0, so a partial copy is caught
        // too.
        for (std::size_t i = untouchedFrom; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
    }
    // Without a buffer the size needed comes back.
    DWORD size = 0;
    // A null buffer is a question about the size and succeeds, whereas a real buffer with capacity
    // 0 gave ERROR_MORE_DATA above.
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    DWORD reservedWord = 0;
    // The reserved argument has to be null; even a pointer to a zero is refused.
    EXPECT_EQ(RegQueryValueExA(key, "V", &reservedWord, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Every value comes back byte for byte, from this process and from the file on disk.
TEST_P(RegistryTest, ValuesRoundTripByteForByte) {
    // Includes zero, the quote, the backslash, CR and LF, which a line-based text file cannot hold
    // as they are.
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
    // Many rows are awkward to store as text: strings without a final zero or with two, a line
    // break, a DWORD of two bytes, a type with no name. "Empty" and "JustZero" differ by a single
    // zero byte and must stay different. Where the data has zeros inside, the length is given,
    // since a string built from a plain literal stops at the first: "one", "two" and their zeros
    // are 4 + 4 bytes, and the closing zero makes 9.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"Plain", REG_SZ, Sz("C:\\Program Files\\Pelm\\Pageglow")},
        {"Escapes", REG_SZ, Sz("quote \" and backslash \\ and [brackets]")},
        {"NoZero", REG_SZ, "C:\\Apps"},
        {"Empty", REG_SZ, ""},
        {"JustZero", REG_SZ, Sz("")},
        {"TwoZeros", REG_SZ, Sz("a") + Sz("")},
        {"LineBreak", REG_SZ, Sz("line\r\nbreak")},
        {"HighBytes", REG_SZ, Sz("caf\xe9 \xff")},
        {"Padded300", REG_SZ, Sz("C:\\Apps") + std::string(292, '\x5a')},
        {"Expand", REG_EXPAND_SZ, Sz("%windir%\\Fonts")},
        {"Binary", REG_BINARY, allBytes},
        {"Dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {"ShortDword", REG_DWORD, std::string("\x01\x02", 2)},
        {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"OddType", 0x1234, "x"},
        {"", REG_SZ, Sz("the default value")},
        {"name with \"quotes\" and \\", REG_BINARY, "\x01"},
    };
    // The whole table is written before anything is read, so each value also has to survive the
    // writes that follow it.
    for (const Case& c : cases)
        ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\RoundTrip", c.name, c.type, c.bytes),
                  ERROR_SUCCESS)
            << c.name;
    // Parsed once, after the last write, so that it holds the complete table.
    pg::registry::Hive disk = UserHiveOnDisk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = ReadValue(HKEY_CURRENT_USER, "Software\\RoundTrip", c.name);
        ASSERT_EQ(value.status, ERROR_SUCCESS);
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.bytes, c.bytes);
        const pg::registry::RegValue* stored = OnDisk(disk, "Software\\RoundTrip", c.name);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->data, c.bytes);
    }
}

TEST_P(RegistryTest, HiveFileIsRegedit4TextAPersonCanRead) {
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", "Plain", REG_SZ,
                         Sz("C:\\Apps")),
              ERROR_SUCCESS);
    // Zeros after the end of the text do not fit the quoted form, so this REG_SZ value is expected
    // as hex(1), where 1 is the number of REG_SZ.
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", "InstallDir",
                         REG_SZ, Sz("C:\\Apps") + std::string(292, '\0')),
              ERROR_SUCCESS);
    // The bytes are stored lowest first: 2a 00 00 00 is 0x0000002a, written as dword:0000002a.
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", "Count", REG_DWORD,
                         std::string("\x2a\0\0\0", 4)),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", "Bytes",
                         REG_BINARY, "\x01\xff"),
              ERROR_SUCCESS);
    std::string text = ReadHostFile(pg::machine::UserHivePath());
    // Searching backwards from position 0 can match only at the start, so this tests the file's
    // first lines.
    EXPECT_EQ(text.rfind("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\", 0), 0u) << text;
    // The literal runs from the header through two values, so it also fixes that values follow
    // their header directly and in the order they were written.
    EXPECT_NE(text.find("\r\n[HKEY_CURRENT_USER\\Software\\Pelm\\Pageglow\\Startup]\r\n"
                        "\"Plain\"=\"C:\\\\Apps\"\r\n"
                        "\"InstallDir\"=hex(1):43,3a,5c,41,70,70,73,00,00,"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Count\"=dword:0000002a\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Bytes\"=hex(3):01,ff\r\n"), std::string::npos) << text;
    // A value the fresh machine already had is still there after four writes to another key.
    EXPECT_NE(text.find("\"Fonts\"=\"C:\\\\WINDOWS\\\\Fonts\"\r\n"), std::string::npos) << text;
    // Long data is wrapped into lines a person can read.
    std::size_t start = 0;
    // Steps from one CR LF to the next. The ASSERT makes sure that the last line has its end as
    // well; without it, a search that found nothing would send 'start' to a wrong position.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        if (text[start] != '[') {  // key names are as long as they are
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        }
        start = end + 2;
    }
    // The rewrite went through a temporary file that is gone.
    EXPECT_FALSE(pg::test::HostExists(pg::machine::UserHivePath() + ".tmp"));
}

TEST_P(RegistryTest, CreateMakesMissingParentsAndTellsWhetherTheKeyIsNew) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // An array rather than a literal, because the class argument is a pointer to non-const
    // characters.
    char noClass[] = "";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A\\B\\C", 0, noClass, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Three keys were made, but only the last one is open: the parents do not leave handles
    // behind.
    EXPECT_EQ(pg::counters::OpenKeys(), 1);
    RegCloseKey(key);
    for (const char* parent : {"Software\\A", "Software\\A\\B", "Software\\A\\B\\C"})
        EXPECT_TRUE(pg::test::KeyExists(HKEY_CURRENT_USER, parent)) << parent;
    // The same path in lower case finds the existing key instead of making a second one beside it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\a\\b\\c", 0, noClass, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Relative to an opened key, and a key under the new one.
    HKEY child = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(key, "D", 0, noClass, 0, KEY_ALL_ACCESS, nullptr, &child, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(child);
    RegCloseKey(key);
    EXPECT_TRUE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\A\\B\\C\\D"));
    std::string text = ReadHostFile(pg::machine::UserHivePath());
    // The parent was opened as "software\a\b\c", yet the header of the new key carries the
    // spelling of the first creation.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\A\\B\\C\\D]"), std::string::npos);
}

TEST_P(RegistryTest, SetKeyValueMakesTheSubkeyAndItsValueTogether) {
    // The size counts the terminating zero: "one" is 4 bytes.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Skv\\New", "V", REG_SZ, "one", 4),
              ERROR_SUCCESS);
    // What another process reads: the new key, its new parent and the value, all in the file.
    pg::registry::Hive disk = UserHiveOnDisk();
    ASSERT_NE(disk.Find("Software\\Skv"), nullptr);
    const pg::registry::RegValue* value = OnDisk(disk, "Software\\Skv\\New", "V");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data, Sz("one"));
    // Relative to an opened key; no subkey (null or empty) is the key itself.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Skv", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // "new" reaches the existing key "New", as the read of "W" below shows.
    EXPECT_EQ(RegSetKeyValueA(key, "new", "W", REG_SZ, "two", 4), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeyValueA(key, nullptr, "Own", REG_SZ, "a", 2), ERROR_SUCCESS);
    // An empty value name is the key's default value; below it is read back with a null name, so
    // the two mean the same.
    EXPECT_EQ(RegSetKeyValueA(key, "", "", REG_SZ, "b", 2), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Skv\\New", "W").bytes, Sz("two"));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Skv", "Own").bytes, Sz("a"));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Skv", nullptr).bytes, Sz("b"));
    // The same value again is no change: the hive file is not rewritten.
    struct stat before {};
    ASSERT_EQ(stat(pg::machine::UserHivePath().c_str(), &before), 0);
    EXPECT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Skv\\New", "V", REG_SZ, "one", 4),
              ERROR_SUCCESS);
    struct stat after {};
    ASSERT_EQ(stat(pg::machine::UserHivePath().c_str(), &after), 0);
    // A rewrite goes through a temporary file that takes the place of the old one, which would
    // give the path another inode. An equal inode therefore shows that no rewrite took place.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_P(RegistryTest, SetKeyValueRefusalsWriteNothing) {
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Skv\\Gone", "V", REG_SZ, Sz("x")),
              ERROR_SUCCESS);
    HKEY readOnly = nullptr, valuesOnly = nullptr, gone = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Skv", 0, KEY_QUERY_VALUE, &readOnly),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Skv", 0, KEY_SET_VALUE, &valuesOnly),
              ERROR_SUCCESS);
    // Opened before the deletion below, to get a handle whose key no longer exists.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Skv\\Gone", 0, KEY_ALL_ACCESS, &gone),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Skv\\Gone"), ERROR_SUCCESS);
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Skv", 0, KEY_ALL_ACCESS, &closed),
              ERROR_SUCCESS);
    // The variable keeps the old handle number, which the table then uses as a closed handle.
    RegCloseKey(closed);
    struct Case {
        const char* what;
        HKEY key;
        const char* subKey;
        const char* name;
        const void* data;
        DWORD size;
        LONG status;
    } cases[] = {
        {"a handle opened for reading", readOnly, nullptr, "V", "x", 2, ERROR_ACCESS_DENIED},
        {"a deleted key", gone, nullptr, "V", "x", 2, kErrorKeyDeleted},
        {"a closed handle", closed, "Sub", "V", "x", 2, ERROR_INVALID_HANDLE},
        {"a malformed subkey", HKEY_CURRENT_USER, "Software\\\\Skv", "V", "x", 2, 161},
        {"a name with a line break", HKEY_CURRENT_USER, "Software\\Skv", "V\nW", "x", 2,
         ERROR_INVALID_PARAMETER},
        {"data missing", HKEY_CURRENT_USER, "Software\\Skv", "V", nullptr, 2,
         ERROR_INVALID_PARAMETER},
    };
    // Taken after the last step of the set-up, so any difference found in the loop comes from a
    // call that was refused.
    const std::string hive = ReadHostFile(pg::machine::UserHivePath());
    for (const Case& c : cases) {
        EXPECT_EQ(RegSetKeyValueA(c.key, c.subKey, c.name, REG_SZ, c.data, c.size), c.status)
            << c.what;
        // Compared after each case, so the message names the call that wrote something.
        EXPECT_EQ(ReadHostFile(pg::machine::UserHivePath()), hive) << c.what;
    }
    // A subkey is opened for its value whatever the handle's rights, and made when missing.
    EXPECT_EQ(RegSetKeyValueA(readOnly, "Sub", "V", REG_SZ, "y", 2), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Skv\\Sub", "V").bytes, Sz("y"));
    // The right to set values is enough when the value belongs to the handle's own key; the right
    // to query is not needed.
    EXPECT_EQ(RegSetKeyValueA(valuesOnly, nullptr, "V", REG_SZ, "z", 2), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Skv", "V").bytes, Sz("z"));
    // The handle to the deleted key still counts as open and must be closed too; 'closed' is left
    // out because it already was.
    for (HKEY key : {readOnly, valuesOnly, gone}) RegCloseKey(key);
}

TEST_P(RegistryTest, NamesAreFoundCaseInsensitivelyAndKeepTheirFirstSpelling) {
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Pelm\\PageGlow", "InstallDir", REG_SZ,
                         Sz("C:\\One")),
              ERROR_SUCCESS);
    // Differs from the first write in the case of both the key and the value name, and must
    // replace the data rather than add a second key or value.
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\PELM\\pageglow", "INSTALLDIR", REG_SZ,
                         Sz("C:\\Two")),
              ERROR_SUCCESS);
    auto value = ReadValue(HKEY_CURRENT_USER, "software\\pelm\\PAGEGLOW", "installdir");
    ASSERT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.bytes, Sz("C:\\Two"));
    std::string text = ReadHostFile(pg::machine::UserHivePath());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Pelm\\PageGlow]\r\n"
                        "\"InstallDir\"=\"C:\\\\Two\"\r\n"),
              std::string::npos)
        << text;
    // This search is case-sensitive, so it proves that the second spelling did not get into the
    // file, neither as a new entry nor in place of the old name.
    EXPECT_EQ(text.find("INSTALLDIR"), std::string::npos);
    EXPECT_EQ(text.find("PELM"), std::string::npos);
}

TEST_P(RegistryTest, OpeningAMissingKeyFailsAndCreatesNothing) {
    std::string before = ReadHostFile(pg::machine::UserHivePath());
    // Starts as something other than null, so that the check below can tell that the failed call
    // cleared it.
    HKEY key = reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x1));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", 0,
                            KEY_QUERY_VALUE, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
    // An open that fails must not leave the missing parents behind in the file either.
    EXPECT_EQ(ReadHostFile(pg::machine::UserHivePath()), before);
    // Malformed names are refused rather than stored.
    for (const char* bad : {"\\Software", "Software\\\\X", "Soft\nware"})
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, bad, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS)
            << bad;
    char noClass[] = "";
    // Creating is held to the same rule as opening: an empty name between two backslashes is
    // refused.
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "A\\\\B", 0, noClass, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
}

TEST_P(RegistryTest, StaleAndUnknownHandlesAreRefused) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(pg::counters::OpenKeys(), 1);
    // Closing does not change the variable, so 'key' serves below as a stale handle.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
    DWORD size = 0;
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0xDEAD0));
    // Three kinds of bad handle: one that was valid and is closed, a number this test never
    // received from a call, and null. They must fail alike in query, set, open and close.
    for (HKEY handle : {key, bogus, static_cast<HKEY>(nullptr)}) {
        EXPECT_EQ(RegQueryValueExA(handle, "Fonts", nullptr, nullptr, nullptr, &size),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueExA(handle, "X", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
                  ERROR_INVALID_HANDLE);
        HKEY sub = nullptr;
        EXPECT_EQ(RegOpenKeyExA(handle, "X", 0, KEY_QUERY_VALUE, &sub), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
    }
    // A new handle never takes the number of a closed one.
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE, &again),
              ERROR_SUCCESS);
    // If numbers were used again, a caller still holding the old handle would silently reach
    // somebody else's key.
    EXPECT_NE(again, key);
    RegCloseKey(again);
}

TEST_P(RegistryTest, AHandleAllowsOnlyTheAccessItWasOpenedWith) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    // The key and the value exist, so the refusal comes from the access the handle was opened with
    // and not from a failed lookup.
    EXPECT_EQ(RegSetValueExA(key, "Fonts", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(key, "Fonts"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The reverse case: a handle opened for setting values may not query them, not even for a
    // size.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Fonts", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // Neither the refused write nor the refused deletion touched the value.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts").bytes,
              Sz("C:\\WINDOWS\\Fonts"));
}

TEST_P(RegistryTest, DeletingValuesAndKeys) {
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Del\\Leaf", "V", REG_SZ, Sz("x")),
              ERROR_SUCCESS);
    ASSERT_EQ(pg::test::DeleteValue(HKEY_CURRENT_USER, "Software\\Del\\Leaf", "V"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Del\\Leaf", "V").status,
              ERROR_FILE_NOT_FOUND);
    // Deleting a value twice is reported, not quietly accepted.
    EXPECT_EQ(pg::test::DeleteValue(HKEY_CURRENT_USER, "Software\\Del\\Leaf", "V"),
              ERROR_FILE_NOT_FOUND);

    // Kept open across the deletion below, to see what becomes of a handle whose key goes away.
    HKEY leaf = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Del\\Leaf", 0, KEY_ALL_ACCESS, &leaf),
              ERROR_SUCCESS);
    // Deletion does not descend into subkeys, so keys have to be removed from the deepest upwards.
    // The same call succeeds further down, once the leaf is gone.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del"),
              ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del\\Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del\\Leaf"), ERROR_FILE_NOT_FOUND);
    // An empty name would mean the root itself, which cannot be deleted this way.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);
    // A handle to the deleted key fails its calls but still closes.
    DWORD size = 0;
    // The status differs from that of a closed handle: this one is still valid and only its key is
    // missing.
    EXPECT_EQ(RegQueryValueExA(leaf, "V", nullptr, nullptr, nullptr, &size), kErrorKeyDeleted);
    EXPECT_EQ(RegSetValueExA(leaf, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              kErrorKeyDeleted);
    EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
    EXPECT_FALSE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\Del\\Leaf"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del"), ERROR_SUCCESS);
    EXPECT_FALSE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\Del"));
    // Removing the last subkey does not take the parent with it.
    EXPECT_TRUE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software"));
}

TEST_P(RegistryTest, ClassesRootIsTheClassesKeyOfTheMachineHive) {
    const char* clsid = "CLSID\\{6B29FC40-CA47-1067-B31D-00DD010662DA}\\InprocServer32";
    // The null name writes the default value, which the read below asks for with an empty name and
    // which the file shows as "@".
    ASSERT_EQ(WriteValue(HKEY_CLASSES_ROOT, clsid, nullptr, REG_SZ,
                         Sz("C:\\WINDOWS\\SYSTEM\\PGVIEW.DLL")),
              ERROR_SUCCESS);
    // Written through one root and read through the other: both lead to the same key of the
    // machine hive.
    auto value = ReadValue(HKEY_LOCAL_MACHINE,
                           "Software\\Classes\\CLSID\\{6B29FC40-CA47-1067-B31D-00DD010662DA}\\"
                           "InprocServer32",
                           "");
    ASSERT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.bytes, Sz("C:\\WINDOWS\\SYSTEM\\PGVIEW.DLL"));
    std::string text = ReadHostFile(pg::machine::SystemHivePath());
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{6B29FC40-CA47-1067-B31D-"
                        "00DD010662DA}\\InprocServer32]\r\n@=\"C:\\\\WINDOWS\\\\SYSTEM\\\\PGVIEW."
                        "DLL\"\r\n"),
              std::string::npos)
        << text;
    // A class registration made here goes to the machine hive alone and leaves no trace in the
    // user's.
    EXPECT_EQ(ReadHostFile(pg::machine::UserHivePath()).find("CLSID"), std::string::npos);
}

TEST_P(RegistryTest, ReadsRegedit4WrittenByHand) {
    // Mixes LF lines with one that ends in CR LF, and has a value continued on a second line,
    // blanks around commas, two values that do not parse and a section for another root.
    WriteHostFile(pg::machine::UserHivePath(),
                  "REGEDIT4\n"
                  "; a comment\n"
                  "\n"
                  "[HKEY_CURRENT_USER\\Software\\Hand\\Made]\r\n"
                  "@=\"default\"\n"
                  "\"Text\"=\"C:\\\\x \\\"q\\\"\"\n"
                  "\"Number\"=dword:00000010\n"
                  "\"Long\"=hex(2):25,77,69,6e,64,69,72,\\\n"
                  "  25,00\n"
                  "\"Bin\"=hex:01, 02 ,03\n"
                  "\"Broken\"=hex:zz\n"
                  "\"Unclosed\"=\"abc\n"
                  "garbage line\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
                  "\"Other\"=\"not here\"\n");
    // Worked from the text above: dword:00000010 is hexadecimal, so 16, stored as 10 00 00 00.
    // "Long" joins seven bytes with the two of the continuation line into "%windir%" and its zero.
    // "Bin" has no type number and is read as REG_BINARY. "Broken" and "Unclosed" count as
    // missing, and the values before them stay readable.
    struct Case {
        const char* name;
        LONG status;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"", ERROR_SUCCESS, REG_SZ, Sz("default")},
        {"Text", ERROR_SUCCESS, REG_SZ, Sz("C:\\x \"q\"")},
        {"Number", ERROR_SUCCESS, REG_DWORD, std::string("\x10\0\0\0", 4)},
        {"Long", ERROR_SUCCESS, REG_EXPAND_SZ, Sz("%windir%")},
        {"Bin", ERROR_SUCCESS, REG_BINARY, "\x01\x02\x03"},
        {"Broken", ERROR_FILE_NOT_FOUND, 0, ""},
        {"Unclosed", ERROR_FILE_NOT_FOUND, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = ReadValue(HKEY_CURRENT_USER, "Software\\Hand\\Made", c.name);
        ASSERT_EQ(value.status, c.status);
        // A value that was not found has no type or data to compare.
        if (c.status != ERROR_SUCCESS) continue;
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.bytes, c.bytes);
    }
    EXPECT_TRUE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\Hand"));  // implied parent
    // The section belongs to another root, so its key must not appear under this one.
    EXPECT_FALSE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\Elsewhere"));
}

// A file rewritten by someone else (same size, same inode, within one clock tick) is read
// afresh rather than served from what was parsed before.
TEST_P(RegistryTest, SeesAHiveFileRewrittenInPlace) {
    const std::string path = pg::machine::UserHivePath();
    std::string text = ReadHostFile(path);
    // This read makes sure that the file has been parsed once before it is changed behind the
    // registry's back.
    ASSERT_EQ(ReadValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts").bytes,
              Sz("C:\\WINDOWS\\Fonts"));
    // Backslashes are doubled in the file and doubled again in the literal: the search is for a
    // drive followed by two backslashes.
    std::size_t at = text.find("C:\\\\WINDOWS\\\\Fonts");
    ASSERT_NE(at, std::string::npos);
    // One letter for another keeps the length, so the size of the file cannot give the change
    // away.
    text[at] = 'D';
    WriteHostFile(path, text);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts").bytes,
              Sz("D:\\WINDOWS\\Fonts"));
}

TEST_P(RegistryTest, EveryCutOfAHiveFileParsesSafely) {
    // 200 bytes of hex take several wrapped lines, and the text value below has an escaped
    // backslash and an escaped quote, so some cuts fall inside a continuation or an escape.
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Cut", "Long", REG_BINARY,
                         std::string(200, '\x7f')),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Cut", "Text", REG_SZ, Sz("a \\ \" b")),
              ERROR_SUCCESS);
    std::string text = ReadHostFile(pg::machine::UserHivePath());
    // Runs from the empty file to the complete one, both included.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        // An exact-size heap copy, so that a read past the end is caught by the sanitizer.
        std::vector<char> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        pg::registry::Hive hive =
            pg::registry::ParseHive(std::string_view(cut.data(), cut.size()), "HKEY_CURRENT_USER");
        const pg::registry::RegKey* key = hive.Find("Software\\Cut");
        // A shortened file may have lost the key or some of its values, so the content is checked
        // for the full text alone; for the others it is enough that parsing and looking up come
        // through.
        if (n == text.size()) {
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->Values().size(), 2u);
        }
    }
}

TEST_P(RegistryTest, FailuresInjectedAtTheSeamReachTheCaller) {
    // Makes the first call of that name fail with the given status. WriteValue passes on what
    // RegSetValueExA returned, so the injected status comes out unchanged.
    pg::faults::FailNth("RegSetValueExA", 1, ERROR_CANTWRITE);
    EXPECT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\F", "V", REG_SZ, Sz("x")), ERROR_CANTWRITE);
    // The failure is more than a status: the value was not stored.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\F", "V").status, ERROR_FILE_NOT_FOUND);
    pg::faults::FailNth("RegOpenKeyExA", 1, ERROR_ACCESS_DENIED);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE, &key),
              ERROR_ACCESS_DENIED);
    // A failure injected at this point leaves no handle in the caller's variable.
    EXPECT_EQ(key, nullptr);
}

// A self-registering DLL resolves the registry calls against the process that loads it.
TEST_P(RegistryTest, RegistryCallsAreExportedWithCLinkage) {
    // dlsym looks for the plain name, so a function compiled with C++ linkage, whose symbol is
    // mangled, would not be found.
    for (const char* name :
         {"RegOpenKeyExA", "RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA",
          "RegSetKeyValueA", "RegCloseKey", "RegDeleteKeyA", "RegDeleteValueA"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    HMODULE dll = LoadLibraryA(onMachine(REGISTRY_SELFREG_DLL).c_str());
    ASSERT_NE(dll, nullptr) << REGISTRY_SELFREG_DLL;
    using Export = HRESULT(WINAPI*)();
    // The cast goes by way of void (*)(), which compilers accept as a neutral function type,
    // before the pointer takes the signature it is called with.
    auto find = [dll](const char* name) {
        return reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
    };
    Export registerServer = find("DllRegisterServer");
    Export unregisterServer = find("DllUnregisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);
    // The DLL calls the registry from its own code. The value read back below shows that its calls
    // reached the same machine as this test's.
    EXPECT_EQ(registerServer(), S_OK);
    auto value =
        ReadValue(HKEY_CLASSES_ROOT, "CLSID\\{0E6A2B4C-1D3F-4A5B-9C7D-8E9FA0B1C2D3}", nullptr);
    EXPECT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.bytes, Sz("Registry test object"));
    EXPECT_EQ(unregisterServer(), S_OK);
    // Checks for the key itself, since a key left behind without its value would pass a test that
    // only read the value.
    EXPECT_FALSE(
        pg::test::KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{0E6A2B4C-1D3F-4A5B-9C7D-8E9FA0B1C2D3}"));
    // Comes after the last call through the two function pointers, which are of no use once the
    // library is unloaded.
    FreeLibrary(dll);
}

PG_ON_BOTH_STACKS(RegistryTest);

}  // namespace
