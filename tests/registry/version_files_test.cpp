// File versions read from the VS_VERSIONINFO resource of real PE files on the machine.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/version/pe_reader.h"
#include "platform/version/pe_writer.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace {

using pg::version::BuildPeImage;
using pg::version::PeImageOptions;

// Each test puts an image at a machine path on the host and then reads it back through the Win32
// version calls, so the file mapping, the PE parser and the block query are covered together.
// TEST_P bodies use the stack the suite is instantiated with.
class VersionFilesTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    void WriteImage(const std::string& machinePath, const std::vector<std::uint8_t>& image) {
        pg::test::WriteHostFile(host(machinePath), std::string(image.begin(), image.end()));
    }

    // The flags show how far a read got: a zero blockSize stopped at the size call, filled false
    // at the copy, queried false at the root query. The info record is meaningful only when
    // queried is true.
    struct Read {
        DWORD blockSize = 0;
        bool filled = false;
        bool queried = false;
        VS_FIXEDFILEINFO info{};
        UINT infoSize = 0;
    };
    // Makes the calls in the order Win32 needs: the size first, then the block filled into a
    // buffer of that size, then a query on the filled block. It stops at the first failure and
    // leaves the later fields at their defaults.
    static Read ReadVersion(const char* machinePath) {
        Read r;
        // Starts away from zero, so that the check below proves the size call wrote to it.
        DWORD handle = 77;
        r.blockSize = GetFileVersionInfoSizeA(machinePath, &handle);
        EXPECT_EQ(handle, 0u);
        if (r.blockSize == 0) return r;
        std::vector<BYTE> block(r.blockSize);
        r.filled = GetFileVersionInfoA(machinePath, handle, r.blockSize, block.data()) != FALSE;
        if (!r.filled) return r;
        VS_FIXEDFILEINFO* info = nullptr;
        r.queried = VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info),
                                   &r.infoSize) != FALSE;
        // The query returns a pointer into the block, which is freed on return, so the record has
        // to be copied out here.
        if (r.queried) std::memcpy(&r.info, info, sizeof r.info);
        return r;
    }
};

TEST_P(VersionFilesTest, ReadsTheFixedFileInfoOfPe32AndPe32PlusFiles) {
    // Each DWORD packs two 16-bit parts, the higher one first: 2.40 is 2 << 16 | 40 = 0x00020028,
    // and 4275.1 is 0x10B3 << 16 | 1 = 0x10B30001. The all-ones case shows that no part is clipped
    // or taken as signed.
    struct Case {
        std::uint32_t ms, ls;
        bool pe32Plus;
    } cases[] = {
        {0x00020028, 0x10B30001, false},  // 2.40.4275.1
        {0x0002000A, 0, false},           // 2.10
        {0x00030000, 0x00050006, true},   // 3.0.5.6
        {0xFFFFFFFF, 0xFFFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        PeImageOptions options;
        options.fileVersionMS = c.ms;
        options.fileVersionLS = c.ls;
        options.pe32Plus = c.pe32Plus;
        WriteImage("C:\\fixture.dll", BuildPeImage(options));
        Read r = ReadVersion("C:\\fixture.dll");
        // These stop the test because the later checks would otherwise compare the zeroed defaults
        // of a failed read.
        ASSERT_GT(r.blockSize, 0u);
        ASSERT_TRUE(r.filled);
        ASSERT_TRUE(r.queried);
        EXPECT_EQ(r.infoSize, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(r.info.dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(r.info.dwFileVersionMS, c.ms);
        EXPECT_EQ(r.info.dwFileVersionLS, c.ls);
    }
}

// The three spellings differ in case, in slash direction and in having a folder at all. Only the
// upper DWORD is compared, so the build number stays free to change.
TEST_P(VersionFilesTest, TheFreshMachinesOleaut32Is240AndIsFoundByItsBareName) {
    for (const char* name :
         {"C:\\WINDOWS\\SYSTEM\\OLEAUT32.DLL", "c:/windows/system/oleaut32.dll", "oleaut32.dll"}) {
        SCOPED_TRACE(name);
        Read r = ReadVersion(name);
        ASSERT_TRUE(r.queried);
        EXPECT_EQ(r.info.dwFileVersionMS, 0x00020028u);
    }
}

TEST_P(VersionFilesTest, FilesWithoutAVersionResourceHaveNoBlock) {
    PeImageOptions noVersion;
    noVersion.withVersion = false;
    WriteImage("C:\\noversion.dll", BuildPeImage(noVersion));
    // The text begins with the two bytes of a DOS header but is far too short for one, so a reader
    // that trusted them alone would run off its end.
    pg::test::WriteHostFile(host("C:\\text.dll"), "MZ but nothing else of a PE file");
    pg::test::WriteHostFile(host("C:\\empty.dll"), "");
    for (const char* name :
         {"C:\\noversion.dll", "C:\\text.dll", "C:\\empty.dll", "C:\\missing.dll", "C:\\WINDOWS"}) {
        SCOPED_TRACE(name);
        DWORD handle = 5;
        EXPECT_EQ(GetFileVersionInfoSizeA(name, &handle), 0u);
        EXPECT_EQ(handle, 0u);
        BYTE block[512];
        // Asks for the block even though the size was zero, since a caller may skip the size call;
        // it has to fail by itself.
        EXPECT_FALSE(GetFileVersionInfoA(name, 0, sizeof block, block));
    }
    // Asks again because the loop went on to a folder after the missing file, and the last error
    // belongs to the latest failing call.
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\missing.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_P(VersionFilesTest, SubBlocksOtherThanTheRootAreWalkedByName) {
    PeImageOptions options;
    options.fileVersionMS = 0x00020028;
    WriteImage("C:\\fixture.dll", BuildPeImage(options));
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA("C:\\fixture.dll", &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA("C:\\fixture.dll", handle, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // The value is a pair of WORDs, the language and then the code page: 0x0409 is US English and
    // 1252 is the Western code page.
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, value, 4);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);
    // Keys match without regard to case.
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\varfileinfo\\translation", &value, &length));
    // 040904E4 is the table this translation names, 1252 being 0x04E4, yet the query fails: a
    // translation entry does not conjure up a string table that the built image lacks.
    EXPECT_FALSE(
        VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\FileVersion", &value, &length));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\VarFileInfo\\Nothing", &value, &length));
}

// A block cut short by a small buffer is never read past that buffer.
TEST_P(VersionFilesTest, ATruncatedBlockIsQueriedOnlyWithinItsBuffer) {
    PeImageOptions options;
    options.fileVersionMS = 0x00020028;
    WriteImage("C:\\fixture.dll", BuildPeImage(options));
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA("C:\\fixture.dll", &handle);
    for (DWORD length = 2; length < size; ++length) {
        std::vector<BYTE> block(length);  // exact size: the sanitizer sees any overrun
        // A buffer shorter than the block still counts as success; the call fills only what fits.
        ASSERT_TRUE(GetFileVersionInfoA("C:\\fixture.dll", handle, length, block.data()));
        void* value = nullptr;
        UINT valueLength = 0;
        bool rootFound = VerQueryValueA(block.data(), "\\", &value, &valueLength) != FALSE;
        // The root value starts at offset 40: 6 bytes of header, then VS_VERSION_INFO and its
        // terminator in 32 bytes, rounded up from 38. With the 52-byte record, lengths up to 91
        // must fail and 92 is the first to succeed.
        EXPECT_EQ(rootFound, length >= 40 + sizeof(VS_FIXEDFILEINFO)) << length;
        // The result depends on where the cut falls, so it is ignored; the call is made for the
        // sanitizer to watch.
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &valueLength);
    }
}

// Every cut of a valid image, and every byte of it spoiled, is refused or read in bounds.
TEST_P(VersionFilesTest, DamagedImagesAreRefusedWithoutReadingOutOfBounds) {
    for (bool pe32Plus : {false, true}) {
        PeImageOptions options;
        options.fileVersionMS = 0x00020028;
        options.pe32Plus = pe32Plus;
        const std::vector<std::uint8_t> image = BuildPeImage(options);
        // The resource's range in the intact image, which sets the limits of both loops below.
        pg::version::ByteRange full;
        ASSERT_TRUE(pg::version::FindVersionResource(image.data(), image.size(), &full));
        // Refusal is an acceptable answer; an accepted range must lie inside its input. The block
        // is copied into a vector of exactly its size, so that a value lookup running past it
        // leaves the allocation instead of reading neighbouring image bytes. A failed ASSERT here
        // returns from the lambda, not from the test.
        auto check = [](const std::vector<std::uint8_t>& bytes) {
            pg::version::ByteRange block;
            if (!pg::version::FindVersionResource(bytes.data(), bytes.size(), &block)) return;
            ASSERT_LE(block.offset + block.size, bytes.size());
            std::vector<std::uint8_t> copy(
                bytes.begin() + static_cast<std::ptrdiff_t>(block.offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(block.offset + block.size));
            pg::version::ByteRange value;
            if (pg::version::FindVersionValue(copy.data(), copy.size(), "\\", &value)) {
                ASSERT_LE(value.offset + value.size, copy.size());
            }
            if (pg::version::FindVersionValue(copy.data(), copy.size(),
                                              "\\VarFileInfo\\Translation", &value)) {
                ASSERT_LE(value.offset + value.size, copy.size());
            }
        };
        for (std::size_t n = 0; n < image.size(); ++n) {
            std::vector<std::uint8_t> cut(image.begin(),
                                          image.begin() + static_cast<std::ptrdiff_t>(n));
            check(cut);
            pg::version::ByteRange block;
            // A cut before the resource's end must be refused. A later cut loses only bytes behind
            // the resource, so either answer is allowed.
            if (n < full.offset + full.size) {
                EXPECT_FALSE(pg::version::FindVersionResource(cut.data(), cut.size(), &block)) << n;
            }
        }
        // Bytes behind the resource are left alone; the damage covers the headers, the section
        // data and the version block up to its end.
        for (std::size_t at = 0; at < full.offset + full.size; ++at) {
            for (std::uint8_t spoil :
                 {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
                std::vector<std::uint8_t> bad = image;
                bad[at] = spoil;
                check(bad);
            }
        }
    }
}

TEST_P(VersionFilesTest, TheFixtureToolWritesTheVersionAsked) {
    struct Case {
        const char* version;
        const char* flag;
        std::uint32_t ms, ls;
    } cases[] = {{"2.40", nullptr, 0x00020028, 0},
                 {"1.20.3.4", "--pe32plus", 0x00010014, 0x00030004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string out = host("C:\\tool.dll");
        // When flag is null it ends the argument list itself, so the first case runs with two
        // arguments and the second with three. The final null closes the longer list.
        std::vector<char*> argv = {const_cast<char*>(PE_FIXTURE_TOOL), out.data(),
                                   const_cast<char*>(c.version), const_cast<char*>(c.flag),
                                   nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, PE_FIXTURE_TOOL, nullptr, nullptr, argv.data(), nullptr), 0);
        int status = 0;
        // The file may be read only after the tool has exited, and waiting also reaps the child.
        // The exit status has meaning only once WIFEXITED holds.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        Read r = ReadVersion("C:\\tool.dll");
        ASSERT_TRUE(r.queried);
        EXPECT_EQ(r.info.dwFileVersionMS, c.ms);
        EXPECT_EQ(r.info.dwFileVersionLS, c.ls);
    }
}

PG_ON_BOTH_STACKS(VersionFilesTest);

}  // namespace
