// CreateFileA and the calls on its handle; CloseHandle on handles of every kind.
#include <sys/stat.h>

#include <cstring>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Drives CreateFileA and the calls on its handle against one guest file, and checks each step
// twice: by the result and last error, then by the bytes left on the host. Open and Write wrap the
// Windows calls, while UniText reads the file without going through a handle. A test lays the file
// with WriteHostFile or lets Open create it. The last error is read straight after the call it
// belongs to, because a later call may replace it.
constexpr DWORD E(LONG error) {
    return static_cast<DWORD>(error);
}
constexpr const char* kUni = "C:\\Program Files\\PG.UNI";

class FileHandleTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    // Share mode and attributes are fixed, so a test varies only access, disposition and path. The
    // caller owns the handle and closes it.
    HANDLE Open(DWORD access, DWORD disposition, const char* path = kUni) {
        return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // A short write counts as a failure too: the result is true only when the whole text was
    // taken.
    static bool Write(HANDLE file, const std::string& text) {
        DWORD written = 0;
        return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    }
    std::string UniText() { return ReadHostFile(host(kUni)); }
};

TEST_P(FileHandleTest, AppendDataWritesAtTheEndWhateverThePointer) {
    // The count is compared with this starting value, so handles already open do not matter.
    const int before = counters::OpenFileHandles();
    HANDLE file = Open(FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // With OPEN_ALWAYS the handle is valid either way; only the last error tells a created file
    // from an existing one.
    EXPECT_EQ(GetLastError(), E(ERROR_SUCCESS));  // created
    EXPECT_EQ(counters::OpenFileHandles(), before + 1);
    EXPECT_TRUE(Write(file, "first\r\n"));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(counters::OpenFileHandles(), before);
    EXPECT_EQ(GetFileAttributesA(kUni), FILE_ATTRIBUTE_ARCHIVE);

    file = Open(FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), E(ERROR_ALREADY_EXISTS));  // opened, kept
    // The pointer goes to 0 on purpose: if the write followed it, the 8 bytes of the second line
    // would cover the 7 of the first.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(Write(file, "second\r\n"));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(UniText(), "first\r\nsecond\r\n");
}

TEST_P(FileHandleTest, GenericWriteOpensAtTheStartAndSeeksToTheEnd) {
    WriteHostFile(host("C:\\Program Files") + "/PG.UNI", "one\r\n");
    HANDLE file = Open(GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), E(ERROR_ALREADY_EXISTS));
    // "one\r\n" is 5 bytes, so the end is at 5 and the next 5 bytes bring the size to 10. Without
    // this seek the write would start at 0 and replace the first line.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 5u);
    EXPECT_TRUE(Write(file, "two\r\n"));
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(UniText(), "one\r\ntwo\r\n");
}

TEST_P(FileHandleTest, ReadsSeeksAndTruncates) {
    WriteHostFile(host("C:\\Program Files") + "/PG.UNI", "0123456789");
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, 4, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "0123");
    // Four bytes were read, so 4 - 2 = 2, and the next read gets the 8 bytes left although the
    // buffer takes 16.
    EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_CURRENT), 2u);
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "23456789");
    // Reading at the end succeeds with a count of 0, so the count, not the result, marks the end.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));  // end of file
    EXPECT_EQ(read, 0u);
    // 10 - 20 would put the pointer at -10, before the start.
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), 131u);  // ERROR_NEGATIVE_SEEK
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    // The file is cut at the pointer, here 6, which leaves "012345".
    EXPECT_TRUE(SetEndOfFile(file));
    // Preset to a nonzero value to show that the call stores the high half itself.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 6u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(UniText(), "012345");
}

TEST_P(FileHandleTest, ReadOnlyFilesRefuseWriting) {
    WriteHostFile(host("C:\\Program Files") + "/PG.UNI", "kept");
    MakeHostReadOnly(host(kUni));
    for (DWORD access : {GENERIC_WRITE, FILE_APPEND_DATA, GENERIC_READ | GENERIC_WRITE}) {
        // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file, so the refusal must come
        // before any change; the "kept" check below proves it.
        for (DWORD disposition : {OPEN_ALWAYS, OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
            // Truncating needs write access; append access alone is a bad parameter.
            if (access == FILE_APPEND_DATA && disposition == TRUNCATE_EXISTING) continue;
            EXPECT_EQ(Open(access, disposition), INVALID_HANDLE_VALUE) << access << disposition;
            EXPECT_EQ(GetLastError(), E(ERROR_ACCESS_DENIED));
        }
    }
    EXPECT_EQ(UniText(), "kept");
    HANDLE file = Open(GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Reading is still allowed, but this handle was opened without write access.
    EXPECT_FALSE(Write(file, "x"));
    EXPECT_EQ(GetLastError(), E(ERROR_ACCESS_DENIED));
    CloseHandle(file);
}

// A pipe under the name is refused as a folder is: its open would wait for the other end.
TEST_P(FileHandleTest, OpenFailures) {
    WriteHostFile(host("C:\\Program Files") + "/PG.UNI", "kept");
    ASSERT_EQ(mkfifo((host("C:\\Program Files") + "/pipe").c_str(), 0644), 0);
    // A missing file in an existing folder and a missing folder give different errors, even when
    // the disposition could create the file. "PIPE" must match "pipe" ignoring case, or
    // CREATE_ALWAYS would make a new file beside it.
    struct Case {
        const char* path;
        DWORD disposition;
        LONG error;
    } cases[] = {
        {"C:\\Program Files\\none.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"C:\\Gone\\PG.UNI", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"C:\\Gone\\PG.UNI", CREATE_NEW, ERROR_PATH_NOT_FOUND},
        {kUni, CREATE_NEW, ERROR_FILE_EXISTS},
        {"C:\\Program Files", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {"C:\\Program Files\\pipe", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\Program Files\\PIPE", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {kUni, 99, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open(GENERIC_WRITE, c.disposition, c.path), INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), E(c.error)) << c.path;
    }
    // The loop opens for writing only; opening a pipe for reading can wait as well.
    EXPECT_EQ(Open(GENERIC_READ, OPEN_EXISTING, "C:\\Program Files\\pipe"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), E(ERROR_ACCESS_DENIED));
    // A failed create must not leave the parent folder behind.
    EXPECT_FALSE(HostExists(host("C:\\Gone")));
    EXPECT_EQ(UniText(), "kept");
}

TEST_P(FileHandleTest, CloseHandleRefusesStaleAndForeignHandles) {
    HANDLE file = Open(GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    // The first value was valid until the close above; the others were never returned by a
    // successful open here.
    for (HANDLE bad : {file, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE,
                       reinterpret_cast<HANDLE>(0x1234)}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), E(ERROR_INVALID_HANDLE));
        // Preset to 99 to show that a refused write still sets the count to 0.
        DWORD written = 99;
        EXPECT_FALSE(WriteFile(bad, "x", 1, &written, nullptr));
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    }
}

TEST_P(FileHandleTest, AFailedWriteWritesNothing) {
    HANDLE file = Open(FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(file, "a"));
    // Counting starts here, so the write of "a" is not included and the next WriteFile is the one
    // that fails.
    faults::FailNth("WriteFile", 1, ERROR_DISK_FULL);
    DWORD written = 5;
    EXPECT_FALSE(WriteFile(file, "b", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), E(ERROR_DISK_FULL));
    EXPECT_EQ(written, 0u);
    // The fault fires once and the handle stays usable: "c" lands directly after "a".
    EXPECT_TRUE(Write(file, "c"));
    CloseHandle(file);
    EXPECT_EQ(UniText(), "ac");
}

TEST_P(FileHandleTest, WritingSetsTheArchiveBitAgain) {
    WriteHostFile(host("C:\\Program Files") + "/PG.UNI", "x");
    // Setting the hidden bit alone drops the archive bit, so its return below comes from the open.
    ASSERT_TRUE(SetFileAttributesA(kUni, FILE_ATTRIBUTE_HIDDEN));
    HANDLE file = Open(FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(GetFileAttributesA(kUni), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
}

PG_ON_BOTH_STACKS(FileHandleTest);

}  // namespace
}  // namespace pg::test
