// The file calls judged against Wine: probes, folders, deletion, copies, attributes, handles.
#include <cstdio>
#include <string>

#include "tests/contract/contract_fixture.h"
#include "tests/contract/known_differences.h"

namespace pg::contract {
namespace {

// One row of a table: what to pass to a call and the text expected back. Errors are written as
// "fail N" with the Win32 code.
struct Case {
    const char* argument;
    const char* answer;  // what both platforms give, unless the table of differences says
};

// "found ATTRIBUTES NAME" or "fail N"; the probe is closed again.
std::string Probe(const std::string& path) {
    // The name in the answer comes from the entry found and not from the argument, so asking for
    // DIR and getting "dir" shows that the stored case is reported.
    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(path.c_str(), &found);
    if (probe == INVALID_HANDLE_VALUE) return "fail " + std::to_string(GetLastError());
    char attributes[16];
    // The cast makes %lx fit whatever type DWORD has on the platform. Eight hex digits, 0x and the
    // terminator need 11 of the 16 characters.
    std::snprintf(attributes, sizeof attributes, "0x%lx",
                  static_cast<unsigned long>(found.dwFileAttributes));
    FindClose(probe);
    return std::string("found ") + attributes + " " + found.cFileName;
}

// Gives the attributes in hex, such as 0x10 for a folder, or "fail N". Unlike Probe it also
// answers for a drive root or a path that ends in a separator.
std::string Attributes(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "fail " + std::to_string(GetLastError());
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(attributes));
    return text;
}

class FilesContractTest : public ContractTest {
  protected:
    void SetUp() override {
        ContractTest::SetUp();
        // A skip in the base SetUp returns only from that function. Without this line the folder
        // and file would be made on whatever T: happens to be.
        if (IsSkipped()) return;
        MakeFolder(at("dir"));
        // A new file gets the archive attribute, which is why f.txt reads as 0x20 in the tables.
        // Its 8 bytes are compared again after the copies.
        MakeFile(at("dir\\f.txt"), "contract");
    }
};

TEST_F(FilesContractTest, FindFirstFileAFindsOnlyNamedEntries) {
    // Code 2 means that the last name was not found, code 3 that the way to it is broken, either
    // by a missing folder or by a file used as one. A dot or space at the end of a name is
    // dropped, so "dir." finds dir. The pattern *.* gives the folder's own "." entry first.
    const Case cases[] = {
        {"dir", "found 0x10 dir"},
        {"DIR", "found 0x10 dir"},
        {"dir\\f.txt", "found 0x20 f.txt"},
        {"dir/F.TXT", "found 0x20 f.txt"},
        {"dir.", "found 0x10 dir"},
        {"dir ", "found 0x10 dir"},
        // A trailing separator or a drive root names no entry: Windows documents both.
        {"dir\\", "fail 2"},
        {"dir/", "fail 2"},
        {"dir\\\\", "fail 2"},
        {"dir\\f.txt\\", "fail 2"},
        {"missing\\", "fail 2"},
        {"", "fail 2"},  // "T:\\" itself
        {"dir\\missing.txt", "fail 2"},
        {"missing\\x.txt", "fail 3"},
        {"dir\\f.txt\\in", "fail 3"},
        {"dir\\*.*", "found 0x10 ."},
    };
    for (const auto& c : cases) {
        const std::string path = at(c.argument);
        ExpectAnswer("FindFirstFileA " + path, Probe(path), c.answer);
    }
    // Passed as they stand, without at(), because they name a drive itself, one that does not
    // exist, or nothing at all. On the missing drive Q: the bare root gives 2, but a name below it
    // gives 3.
    const Case others[] = {
        {"T:", "fail 2"}, {"T:/", "fail 2"},   {"Q:\\", "fail 2"},
        {"Q:", "fail 2"}, {"Q:\\x", "fail 3"}, {"", "fail 3"},
    };
    for (const auto& c : others) {
        ExpectAnswer(std::string("FindFirstFileA ") + c.argument, Probe(c.argument), c.answer);
    }
}

TEST_F(FilesContractTest, FindAndCloseHandles) {
    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(at("dir").c_str(), &found);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    // A search handle is not a kernel handle, so CloseHandle answers 6, invalid handle. It must
    // also leave the search open, or the FindClose on the next line could not succeed.
    ExpectAnswer("CloseHandle of a find handle", Outcome(CloseHandle(probe)), "fail 6");
    ExpectAnswer("FindClose", Outcome(FindClose(probe)), "ok");
    ExpectAnswer("FindClose a second time", Outcome(FindClose(probe)), "fail 6");
    ExpectAnswer("FindClose INVALID_HANDLE_VALUE", Outcome(FindClose(INVALID_HANDLE_VALUE)),
                 "fail 6");
    ExpectAnswer("FindClose null", Outcome(FindClose(nullptr)), "fail 6");
    ExpectAnswer("CloseHandle null", Outcome(CloseHandle(nullptr)), "fail 6");
    ExpectAnswer("CloseHandle INVALID_HANDLE_VALUE", Outcome(CloseHandle(INVALID_HANDLE_VALUE)),
                 "fail 6");

    HANDLE file = CreateFileA(at("dir\\f.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ExpectAnswer("CloseHandle of a file", Outcome(CloseHandle(file)), "ok");
    // No other handle may be opened between the two closes: the system can hand out the same value
    // again, and the second close would then succeed on the wrong file.
    ExpectAnswer("CloseHandle of a file a second time", Outcome(CloseHandle(file)), "fail 6");
}

TEST_F(FilesContractTest, CreateDirectoryAMakesOneLevel) {
    // Code 183 comes back whenever the name is taken, whether by a folder, a file or the drive
    // root. "a\b" gives 3 because a is missing and is not made on the way; a file as the parent
    // gives 3 too.
    const Case cases[] = {
        {"new", "ok"},
        {"new2\\", "ok"},
        {"dir", "fail 183"},
        {"DIR\\", "fail 183"},
        {"dir\\f.txt", "fail 183"},
        {"", "fail 183"},
        {"a\\b", "fail 3"},
        {"dir\\f.txt\\sub", "fail 3"},
    };
    for (const auto& c : cases) {
        const std::string path = at(c.argument);
        ExpectAnswer("CreateDirectoryA " + path, Outcome(CreateDirectoryA(path.c_str(), nullptr)),
                     c.answer);
    }
    // Checks that the separator at the end of "new2\" did not become part of the name.
    EXPECT_EQ(Probe(at("new2")), "found 0x10 new2");
    for (const auto& c : {Case{"Q:\\Folder", "fail 3"}, Case{"Q:\\", "fail 3"}}) {
        ExpectAnswer(std::string("CreateDirectoryA ") + c.argument,
                     Outcome(CreateDirectoryA(c.argument, nullptr)), c.answer);
    }
}

TEST_F(FilesContractTest, RemoveDirectoryAAndDeleteFileARefuseWhatTheyCannotRemove) {
    MakeFolder(at("empty"));
    MakeFolder(at("empty2"));
    MakeFile(at("locked.txt"), "x");
    // Makes the file that DeleteFileA must refuse; its attributes are read again once the
    // deletions are through.
    ASSERT_TRUE(SetFileAttributesA(at("locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // This table has to run before the deletions: "dir" gives 145, not empty, only while f.txt is
    // still in it. A file in place of a folder gives 267. The last two rows show that an empty
    // folder goes whatever the case of the name and with a separator at its end.
    const Case removals[] = {
        {"dir", "fail 145"},   {"", "fail 145"},         {"dir\\f.txt", "fail 267"},
        {"missing", "fail 2"}, {"nowhere\\x", "fail 3"}, {"empty", "ok"},
        {"EMPTY2\\", "ok"},
    };
    for (const auto& c : removals) {
        const std::string path = at(c.argument);
        ExpectAnswer("RemoveDirectoryA " + path, Outcome(RemoveDirectoryA(path.c_str())), c.answer);
    }
    // Code 5, access denied, stands both for a read-only file and for a folder. The last row
    // removes f.txt through a name in other case.
    const Case deletions[] = {
        {"locked.txt", "fail 5"}, {"dir", "fail 5"},    {"missing.txt", "fail 2"},
        {"nowhere\\x", "fail 3"}, {"DIR\\F.TXT", "ok"},
    };
    for (const auto& c : deletions) {
        const std::string path = at(c.argument);
        ExpectAnswer("DeleteFileA " + path, Outcome(DeleteFileA(path.c_str())), c.answer);
    }
    // Setting attributes replaces the whole set, so the archive bit of the new file is gone and
    // only 0x1 is left. That the file can be read at all shows that the refused deletion kept it.
    ExpectAnswer("GetFileAttributesA of a file set read-only", Attributes(at("locked.txt")), "0x1");
    for (const auto& c : {Case{"Q:\\d", "fail 3"}, Case{"Q:\\", "fail 3"}}) {
        ExpectAnswer(std::string("RemoveDirectoryA ") + c.argument,
                     Outcome(RemoveDirectoryA(c.argument)), c.answer);
    }
    ExpectAnswer("DeleteFileA Q:\\f.txt", Outcome(DeleteFileA("Q:\\f.txt")), "fail 3");
}

TEST_F(FilesContractTest, AttributesOfEntriesAndDriveRoots) {
    const Case cases[] = {
        {"dir", "0x10"},        {"dir\\", "0x10"},          {"", "0x10"},
        {"dir\\f.txt", "0x20"}, {"dir\\missing", "fail 2"}, {"nowhere\\x", "fail 3"},
    };
    for (const auto& c : cases) {
        const std::string path = at(c.argument);
        ExpectAnswer("GetFileAttributesA " + path, Attributes(path), c.answer);
    }
    for (const auto& c :
         {Case{"T:", "0x10"}, Case{"Q:\\f.txt", "fail 3"}, Case{"Q:\\", "fail 3"}}) {
        ExpectAnswer(std::string("GetFileAttributesA ") + c.argument, Attributes(c.argument),
                     c.answer);
    }

    const std::string file = at("dir\\f.txt");
    struct Change {
        DWORD set;
        // The value expected when the attributes are read back after the change.
        const char* reads;
    } changes[] = {{0x21, "0x21"},
                   {0x20, "0x20"},
                   {0x22, "0x22"},
                   {FILE_ATTRIBUTE_NORMAL, "0x80"},
                   {0x20, "0x20"}};
    for (const auto& c : changes) {
        // The label carries the value in decimal, so 0x21 shows as "SetFileAttributesA 33". The
        // two rows with 0x20 share one label.
        const std::string scenario = "SetFileAttributesA " + std::to_string(c.set);
        ExpectAnswer(scenario, Outcome(SetFileAttributesA(file.c_str(), c.set)), "ok");
        ExpectAnswer(scenario + " then GetFileAttributesA", Attributes(file), c.reads);
    }
    ExpectAnswer("SetFileAttributesA of a missing file",
                 Outcome(SetFileAttributesA(at("missing").c_str(), 0x20)), "fail 2");
}

TEST_F(FilesContractTest, CopyFileAKeepsTheSourceAndRefusesWhatItMustNotReplace) {
    const std::string source = at("dir\\f.txt");
    // Read-only with archive differs from what a new file gets, so the copy can have 0x21 only by
    // taking it from the source. It also makes copy.txt the read-only target that a later row
    // needs.
    ASSERT_TRUE(SetFileAttributesA(source.c_str(), 0x21));
    WIN32_FIND_DATAA before;
    HANDLE probe = FindFirstFileA(source.c_str(), &before);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    // Only the data filled in by the search is needed, so the handle is closed at once.
    FindClose(probe);

    // TRUE asks the call to fail if the target exists; here it does not, so the copy is made.
    ExpectAnswer("CopyFileA to a new name",
                 Outcome(CopyFileA(source.c_str(), at("copy.txt").c_str(), TRUE)), "ok");
    EXPECT_EQ(ReadWholeFile(at("copy.txt")), "contract");
    WIN32_FIND_DATAA after;
    probe = FindFirstFileA(at("copy.txt").c_str(), &after);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    FindClose(probe);
    ExpectAnswer("CopyFileA keeps the attributes", Attributes(at("copy.txt")), "0x21");
    // A copy keeps the last write time of its source and is not stamped with the time of copying.
    // CompareFileTime gives 0 for equal times.
    EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);

    MakeFile(at("other.txt"), "other");
    const struct {
        const char* scenario;
        // Held as strings, because at() returns a temporary whose characters would be gone by the
        // time the loop runs.
        std::string from, to;
        BOOL failIfExists;
        const char* answer;
    } cases[] = {
        {"CopyFileA over an existing file, refused", source, at("other.txt"), TRUE, "fail 80"},
        {"CopyFileA over a read-only file", source, at("copy.txt"), FALSE, "fail 5"},
        {"CopyFileA over an existing file", source, at("other.txt"), FALSE, "ok"},
        {"CopyFileA of a missing file", at("missing.txt"), at("x.txt"), FALSE, "fail 2"},
        {"CopyFileA into a missing folder", source, at("nowhere\\x.txt"), FALSE, "fail 3"},
        {"CopyFileA onto a folder", source, at("dir"), FALSE, "fail 5"},
        {"CopyFileA to a missing drive", source, "Q:\\x.txt", FALSE, "fail 3"},
    };
    for (const auto& c : cases) {
        ExpectAnswer(c.scenario, Outcome(CopyFileA(c.from.c_str(), c.to.c_str(), c.failIfExists)),
                     c.answer);
    }
    // "contract" in place of "other" shows that the permitted copy replaced the contents, and that
    // the rows after it left them alone.
    EXPECT_EQ(ReadWholeFile(at("other.txt")), "contract");
}

TEST_F(FilesContractTest, FileHandlesReadWriteSeekAndTruncate) {
    const std::string path = at("data.bin");
    const struct {
        const char* scenario;
        DWORD disposition;
        const char* answer;
    } opens[] = {
        {"CreateFileA OPEN_EXISTING of a missing file", OPEN_EXISTING, "fail 2"},
        {"CreateFileA CREATE_NEW", CREATE_NEW, "ok"},
        {"CreateFileA CREATE_NEW of an existing file", CREATE_NEW, "fail 80"},
        {"CreateFileA OPEN_ALWAYS of an existing file", OPEN_ALWAYS, "ok 183"},
        {"CreateFileA CREATE_ALWAYS of an existing file", CREATE_ALWAYS, "ok 183"},
        {"CreateFileA OPEN_EXISTING", OPEN_EXISTING, "ok"},
    };
    for (const auto& c : opens) {
        // A successful call may leave an old error in place, so it is cleared to make sure that
        // 183 comes from this very open.
        SetLastError(0);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        // Outcome would drop the error of a successful call, so the text is built here, with "ok
        // 183" as a third form beside "ok" and "fail N".
        std::string observed = file == INVALID_HANDLE_VALUE ? "fail " + std::to_string(error)
                               : error == 0                 ? "ok"
                                                            : "ok " + std::to_string(error);
        ExpectAnswer(c.scenario, observed, c.answer);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    ExpectAnswer(
        "CreateFileA in a missing folder",
        Outcome(CreateFileA(at("nowhere\\x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr) != INVALID_HANDLE_VALUE),
        "fail 3");

    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    // Starts at 7 so that the check for 0 shows that the call really wrote the high half of the
    // size.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    char text[16] = {};
    // The buffer holds 16 bytes but only six are left after position 4. The call succeeds all the
    // same and reports the shorter count.
    EXPECT_TRUE(ReadFile(file, text, sizeof text, &done, nullptr));
    EXPECT_EQ(std::string(text, done), "456789");
    EXPECT_TRUE(ReadFile(file, text, sizeof text, &done, nullptr));  // at the end: nothing
    EXPECT_EQ(done, 0u);
    // Three bytes back from the end of ten gives position 7, which is also where SetEndOfFile cuts
    // the file on the next line.
    EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 7u);
    SetLastError(0);
    // The position is 7, so moving back 20 would lead to -13. The call refuses with 131, negative
    // seek.
    const DWORD before = SetFilePointer(file, -20, nullptr, FILE_CURRENT);
    ExpectAnswer("SetFilePointer before the start",
                 before == INVALID_SET_FILE_POINTER ? "fail " + std::to_string(GetLastError())
                                                    : std::to_string(before),
                 "fail 131");
    EXPECT_TRUE(CloseHandle(file));
    // The last three of the ten digits are gone, which confirms on disk the size read through the
    // handle.
    EXPECT_EQ(ReadWholeFile(path), "0123456");

    HANDLE writeOnly = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
    ExpectAnswer("ReadFile of a handle opened for writing",
                 Outcome(ReadFile(writeOnly, text, 4, &done, nullptr)), "fail 5");
    CloseHandle(writeOnly);
    // The handles here are opened with share mode 0, so the one for writing has to be closed
    // before this open can succeed.
    HANDLE readOnly = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    ExpectAnswer("WriteFile of a handle opened for reading",
                 Outcome(WriteFile(readOnly, "x", 1, &done, nullptr)), "fail 5");
    CloseHandle(readOnly);
}

// What an open handle tells of its file: the number of its names above all, which is how a
// file written in place is known to have a second one elsewhere.
TEST_F(FilesContractTest, GetFileInformationByHandleCountsTheFilesNames) {
    const std::string path = at("dir\\f.txt");
    auto links = [](HANDLE file) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(file, &information))
            return "fail " + std::to_string(GetLastError());
        return "attributes " + std::to_string(information.dwFileAttributes) + " size " +
               std::to_string(information.nFileSizeLow) + " links " +
               std::to_string(information.nNumberOfLinks);
    };
    // Shared for deletion: on Windows a name of an open file goes only so.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ExpectAnswer("GetFileInformationByHandle of a file", links(file),
                 "attributes 32 size 8 links 1");
    ASSERT_TRUE(MakeSecondName(path, at("second.txt")));
    ExpectAnswer("GetFileInformationByHandle after a second name", links(file),
                 "attributes 32 size 8 links 2");
    HANDLE second = CreateFileA(at("second.txt").c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    ExpectAnswer("GetFileInformationByHandle by the second name", links(second),
                 "attributes 32 size 8 links 2");
    CloseHandle(second);
    EXPECT_TRUE(CloseHandle(file));
    // A name goes once no handle is open on the file (Windows may keep it until then).
    EXPECT_TRUE(DeleteFileA(at("second.txt").c_str()));
    file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ExpectAnswer("GetFileInformationByHandle after the second name went", links(file),
                 "attributes 32 size 8 links 1");
    EXPECT_TRUE(CloseHandle(file));
    ExpectAnswer("GetFileInformationByHandle of a closed handle", links(file), "fail 6");
}

// Device names (CON, NUL, COM1, ... with or without an extension) as the last name: the probes
// answer from the name alone, whatever devices the host has. On the way to another name, a
// device is no folder: every call answers "path not found".
TEST_F(FilesContractTest, DeviceNamesAreNoOrdinaryFiles) {
    // The answer holds the attributes and the name that the probe reports. The extension is
    // dropped and the case kept, so "Aux.txt" comes back as "Aux"; spaces and dots at the end go
    // as well. A folder in front makes no difference, since only the last name decides.
    const Case lastNames[] = {
        {"CON", "0x20 CON"},      {"nul", "0x20 nul"},          {"Aux.txt", "0x20 Aux"},
        {"PRN", "0x20 PRN"},      {"COM1", "0x20 COM1"},        {"lpt9.log", "0x20 lpt9"},
        {"NUL ", "0x20 NUL"},     {"nul.", "0x20 nul"},         {"nul .txt", "0x20 nul"},
        {"dir\\CON", "0x20 CON"}, {"dir\\Nul.txt", "0x20 Nul"},
    };
    for (const auto& c : lastNames) {
        const std::string path = at(c.argument);
        const std::string answer = c.answer;
        // The part before the space, such as "0x20" of "0x20 CON", is the answer of
        // GetFileAttributesA; the probe is compared with the whole text.
        const std::string attributes = answer.substr(0, answer.find(' '));
        ExpectAnswer("GetFileAttributesA " + path, Attributes(path), attributes);
        ExpectAnswer("FindFirstFileA " + path, Probe(path), "found " + answer);
    }
    // Like names that are no devices.
    for (const char* name : {"COM0", "COM10", "CONSOLE", "NULL.txt"}) {
        const std::string path = at(name);
        ExpectAnswer("GetFileAttributesA " + path, Attributes(path), "fail 2");
        // Making and removing a folder shows that the name is an ordinary one. Removing it also
        // leaves the drive as it was for the next name.
        ExpectAnswer("CreateDirectoryA " + path,
                     Outcome(CreateDirectoryA(path.c_str(), nullptr) != FALSE), "ok");
        ExpectAnswer("RemoveDirectoryA " + path, Outcome(RemoveDirectoryA(path.c_str()) != FALSE),
                     "ok");
    }
    const std::string source = at("dir\\f.txt");
    for (const char* name : {"CON\\x.txt", "dir\\nul\\x", "Com1.txt\\x"}) {
        // An extension does not turn the device into a folder name: "Com1.txt\x" is refused just
        // as "CON\x.txt" is.
        const std::string path = at(name);
        ExpectAnswer("GetFileAttributesA " + path, Attributes(path), "fail 3");
        ExpectAnswer("FindFirstFileA " + path, Probe(path), "fail 3");
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ExpectAnswer("CreateFileA CREATE_ALWAYS " + path, Outcome(file != INVALID_HANDLE_VALUE),
                     "fail 3");
        // Reached with a valid handle only if the open succeeded against expectation; the later
        // calls should not find the path held open then.
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        ExpectAnswer("CreateDirectoryA " + path,
                     Outcome(CreateDirectoryA(path.c_str(), nullptr) != FALSE), "fail 3");
        ExpectAnswer("DeleteFileA " + path, Outcome(DeleteFileA(path.c_str()) != FALSE), "fail 3");
        ExpectAnswer("CopyFileA to " + path,
                     Outcome(CopyFileA(source.c_str(), path.c_str(), FALSE) != FALSE), "fail 3");
    }
}

// Calls that open or change a device. Only the two devices every host has are judged: the null
// device, and the console, which a test run has not. What Wine answers for a serial port or a
// printer is the host's own. No case writes to a device or keeps it open.
TEST_F(FilesContractTest, CallsOnADeviceOpenNoFile) {
    const std::string source = at("dir\\f.txt");
    const struct {
        const char* name;
        const char* device;
        // Code 5 is access denied, expected of the null device, and code 6 invalid handle,
        // expected of the console.
        const char* answer;  // of every call, unless the table of differences says
    } devices[] = {
        {"NUL", "the null device", "fail 5"},
        {"nul.txt", "the null device", "fail 5"},
        {"dir\\Con", "the console", "fail 6"},
        {"CON.log", "the console", "fail 6"},
    };
    for (const auto& d : devices) {
        const std::string path = at(d.name);
        // The labels name only the device, so "NUL" and "nul.txt" give the same ones. The trace
        // tells which path a failure belongs to.
        SCOPED_TRACE(path);
        const std::string on = std::string(" on ") + d.device;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ExpectAnswer("CreateFileA OPEN_EXISTING" + on, Outcome(file != INVALID_HANDLE_VALUE),
                     d.answer);
        // Closed at once, so that the next open and the deletions do not run against a device
        // still held open.
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ExpectAnswer("CreateFileA CREATE_ALWAYS" + on, Outcome(file != INVALID_HANDLE_VALUE),
                     d.answer);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        ExpectAnswer("CreateDirectoryA" + on,
                     Outcome(CreateDirectoryA(path.c_str(), nullptr) != FALSE), d.answer);
        ExpectAnswer("RemoveDirectoryA" + on, Outcome(RemoveDirectoryA(path.c_str()) != FALSE),
                     d.answer);
        ExpectAnswer("DeleteFileA" + on, Outcome(DeleteFileA(path.c_str()) != FALSE), d.answer);
        ExpectAnswer("SetFileAttributesA" + on,
                     Outcome(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_ARCHIVE) != FALSE),
                     d.answer);
        // The target has an ordinary name, so a copy that went through would leave a file behind;
        // the check after the loop looks for it.
        ExpectAnswer(std::string("CopyFileA from ") + d.device,
                     Outcome(CopyFileA(path.c_str(), at("copy.txt").c_str(), FALSE) != FALSE),
                     d.answer);
        ExpectAnswer(std::string("CopyFileA to ") + d.device,
                     Outcome(CopyFileA(source.c_str(), path.c_str(), FALSE) != FALSE), d.answer);
    }
    // The source was offered for copying to a device on every pass and must still hold its bytes.
    EXPECT_EQ(ReadWholeFile(source), "contract");
    EXPECT_EQ(Attributes(at("copy.txt")), "fail 2");
    // Two rows name "dir\Con", and RemoveDirectoryA was called on one of them. The folder in front
    // of the device name must be left standing.
    EXPECT_EQ(Probe(at("dir")), "found 0x10 dir");
}

TEST_F(FilesContractTest, FolderLookupsFollowTheSizeRule) {
    using FolderCall = decltype(&GetSystemDirectoryA);  // the system's calling convention
    for (FolderCall call : {FolderCall{GetSystemDirectoryA}, FolderCall{GetWindowsDirectoryA}}) {
        char buffer[MAX_PATH];
        const UINT length = call(buffer, sizeof buffer);
        ASSERT_GT(length, 3u);
        EXPECT_EQ(std::string(buffer).size(), length);
        EXPECT_EQ(Attributes(buffer), "0x10") << buffer;
        EXPECT_EQ(call(buffer, length + 1), length);
        // Too small: the size needed, terminator included.
        for (UINT size : {length, 1u}) EXPECT_EQ(call(buffer, size), length + 1) << size;
        EXPECT_EQ(call(nullptr, 0), length + 1);
    }
}

}  // namespace
}  // namespace pg::contract
