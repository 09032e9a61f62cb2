// Names as Windows has them: the characters it refuses, the dots and blanks it drops, the
// device names, code page 1252 against the host's UTF-8, and folders that hold names differing
// only in case.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

class NamesTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        driveC_ = host("C:\\");
    }
    std::string driveC_;
};

TEST_P(NamesTest, CharactersWindowsRefusesAreAnInvalidName) {
    const std::string bad[] = {"C:\\Pelm:PageGlow", "C:\\a<b",      "C:\\a>b",
                               "C:\\a\"b",          "C:\\a|b",      "C:\\Pelm\\x:y\\z",
                               "C:\\tab\there",     "C:\\nl\nhere", std::string("C:\\c\x1f", 5)};
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(CreateDirectoryA(path.c_str(), nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
        EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
        EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
        EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", path.c_str(), TRUE));
    }
    EXPECT_EQ(HostNames(driveC_), (std::vector<std::string>{"Program Files", "WINDOWS"}));
}

// As Windows normalizes a path: the last name loses its trailing dots and blanks, any other
// name one trailing dot; a separator after a name keeps it as it is.
TEST_P(NamesTest, TrailingDotsAndBlanksAreDropped) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Dots...", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Dots\\Blanks  . ", nullptr));
    HANDLE file = CreateFileA("C:\\dots.\\blanks\\File.txt. ", GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(HostIsDir(driveC_ + "/Dots/Blanks"));
    EXPECT_TRUE(HostExists(driveC_ + "/Dots/Blanks/File.txt"));
    EXPECT_EQ(HostNames(driveC_ + "/Dots/Blanks"), std::vector<std::string>{"File.txt"});
    EXPECT_NE(GetFileAttributesA("C:\\DOTS\\BLANKS\\FILE.TXT..."), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(CreateDirectoryA("C:\\Dots .", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A last name of only dots and blanks is the folder itself.
    EXPECT_EQ(machine::ToHost("C:\\Dots\\Blanks\\. ."), driveC_ + "/Dots/Blanks");
    ASSERT_TRUE(CreateDirectoryA("C:\\Kept \\", nullptr));
    EXPECT_TRUE(HostIsDir(driveC_ + "/Kept "));
}

TEST_P(NamesTest, DeviceNamesAreNoOrdinaryFiles) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Devices", nullptr));
    const struct {
        const char* name;
        DWORD error;       // of every call that would open or change it
        const char* stem;  // the name a probe finds
    } devices[] = {
        {"CON", ERROR_INVALID_HANDLE, "CON"},      {"prn", ERROR_ACCESS_DENIED, "prn"},
        {"Aux", ERROR_ACCESS_DENIED, "Aux"},       {"NUL", ERROR_ACCESS_DENIED, "NUL"},
        {"nul.txt", ERROR_ACCESS_DENIED, "nul"},   {"COM1", ERROR_ACCESS_DENIED, "COM1"},
        {"com9.log", ERROR_ACCESS_DENIED, "com9"}, {"LPT1", ERROR_ACCESS_DENIED, "LPT1"},
        {"lpt9", ERROR_ACCESS_DENIED, "lpt9"},     {"CON .txt", ERROR_INVALID_HANDLE, "CON"},
        {"NUL.", ERROR_ACCESS_DENIED, "NUL"},      {"x\\..\\Nul", ERROR_ACCESS_DENIED, "Nul"},
    };
    for (const auto& d : devices) {
        const std::string path = std::string("C:\\Devices\\") + d.name;
        SCOPED_TRACE(path);
        EXPECT_FALSE(CreateDirectoryA(path.c_str(), nullptr));
        EXPECT_EQ(GetLastError(), d.error);
        EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), d.error);
        EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", path.c_str(), FALSE));
        EXPECT_EQ(GetLastError(), d.error);
        // The probes answer by the name alone, as for an archive file, and open nothing.
        EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        WIN32_FIND_DATAA found;
        HANDLE probe = FindFirstFileA(path.c_str(), &found);
        ASSERT_NE(probe, INVALID_HANDLE_VALUE);
        EXPECT_EQ(std::string(found.cFileName), d.stem);
        EXPECT_EQ(found.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        FindClose(probe);
    }
    EXPECT_TRUE(HostNames(driveC_ + "/Devices").empty());
    // Names that only begin like one are ordinary.
    for (const char* name : {"CONSOLE", "COM10", "COM0", "NULL.txt", "LPT", "xNUL"}) {
        EXPECT_TRUE(CreateDirectoryA((std::string("C:\\Devices\\") + name).c_str(), nullptr))
            << name;
    }
    EXPECT_EQ(HostNames(driveC_ + "/Devices").size(), 6u);
    EXPECT_TRUE(CreateDirectoryA("C:\\Devices\\CONSOLE\\sub", nullptr));
    // On the way to another name a device is no folder, even where the host holds one so named.
    MakeHostDirs(driveC_ + "/Devices/CON");
    WriteHostFile(driveC_ + "/Devices/CON/x.txt", "host's");
    for (const char* path :
         {"C:\\Devices\\CON\\x.txt", "C:\\Devices\\con.txt\\x.txt", "C:\\Devices\\CON\\"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        EXPECT_FALSE(DeleteFileA(path));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_EQ(ReadHostFile(driveC_ + "/Devices/CON/x.txt"), "host's");
}

TEST_P(NamesTest, Codepage1252NamesAreUtf8OnTheHost) {
    ASSERT_TRUE(
        CreateDirectoryA("C:\\Pr\xfc"
                         "fung",
                         nullptr));
    EXPECT_EQ(HostNames(driveC_ + "/"),
              (std::vector<std::string>{"Program Files", "Prüfung", "WINDOWS"}));
    // Found ignoring case in 1252's letters too.
    EXPECT_EQ(GetFileAttributesA("C:\\PR\xdc"
                                 "FUNG"),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // A host name comes back in 1252; one that 1252 cannot spell has '?' in its place.
    WriteHostFile(driveC_ + "/Prüfung/Größe €.txt", "x");
    WriteHostFile(driveC_ + "/Prüfung/日本.txt", "x");
    WIN32_FIND_DATAA found{};
    HANDLE probe = FindFirstFileA(
        "C:\\Pr\xfc"
        "fung\\GR\xd6\xdf"
        "E \x80.TXT",
        &found);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    FindClose(probe);
    EXPECT_STREQ(found.cFileName,
                 "Gr\xf6\xdf"
                 "e \x80.txt");
    EXPECT_EQ(machine::ToMachine(driveC_ + "/Prüfung/日本.txt"),
              "C:\\Pr\xfc"
              "fung\\??.txt");
    ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL",
                          "C:\\Pr\xfc"
                          "fung\\\x8a\x9f.dll",
                          TRUE));
    EXPECT_TRUE(HostExists(driveC_ + "/Prüfung/ŠŸ.dll"));
    EXPECT_NE(GetFileAttributesA("C:\\pr\xfc"
                                 "fung\\\x9a\xff.DLL"),
              INVALID_FILE_ATTRIBUTES);
}

// A host folder may hold names that differ only in case: the exact name is found first, any
// other spelling finds the first of them in byte order, and removing one leaves the other found.
TEST_P(NamesTest, NamesDifferingOnlyInCaseStayApart) {
    const std::string folder = driveC_ + "/Case";
    MakeHostDirs(folder);
    WriteHostFile(folder + "/Readme.txt", "mixed");
    WriteHostFile(folder + "/README.TXT", "upper");
    EXPECT_EQ(machine::ToHost("C:\\Case\\Readme.txt"), folder + "/Readme.txt");
    EXPECT_EQ(machine::ToHost("C:\\Case\\README.TXT"), folder + "/README.TXT");
    EXPECT_EQ(machine::ToHost("C:\\Case\\readme.txt"), folder + "/README.TXT");
    for (const char* spelling : {"readme.txt", "README.txt"}) {
        SCOPED_TRACE(spelling);
        const std::string path = std::string("C:\\Case\\") + spelling;
        ASSERT_TRUE(DeleteFileA(path.c_str()));
        // The one left is found in any case, and a new file in another case is that one.
        const std::vector<std::string> left = HostNames(folder);
        ASSERT_EQ(left.size(), std::string(spelling) == "readme.txt" ? 1u : 0u);
        if (left.empty()) break;
        EXPECT_EQ(left, std::vector<std::string>{"Readme.txt"});
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(machine::ToHost(path), folder + "/Readme.txt");
        EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", path.c_str(), TRUE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
        EXPECT_EQ(HostNames(folder), left);
    }
}

PG_ON_BOTH_STACKS(NamesTest);

}  // namespace
}  // namespace pg::test
