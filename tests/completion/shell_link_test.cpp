// The shell-link object: COM initialisation and lifetime, and link files that a real Shell
// Link reader resolves to their target path.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/completion/completion_support.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Passing -1 as the length makes the terminator part of the conversion and of the count.
// Windows-1252 gives one UTF-16 unit per byte, so size + 1 units are enough: "C:\x.exe" has 8
// characters and needs 9.
std::u16string Wide(const std::string& ansi) {
    std::vector<WCHAR> out(ansi.size() + 1);
    int n =
        MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(n, static_cast<int>(ansi.size() + 1));
    // Built from the pointer, so the string ends at the first zero and does not carry the
    // terminator as a character.
    return std::u16string(out.data());
}

// Creates a link object and saves it with the target; the HRESULT of Save.
HRESULT SaveLink(const char* target, const std::string& linkPath) {
    void* object = nullptr;
    HRESULT hr =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object);
    // Nothing to release here: a failed creation hands out no object.
    if (FAILED(hr)) return hr;
    auto* link = static_cast<IShellLinkA*>(object);
    // The result of SetPath is not looked at; the HRESULT returned comes from the creation, the
    // interface query or Save.
    if (target != nullptr) link->SetPath(target);
    void* persist = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, &persist);
    if (SUCCEEDED(hr)) {
        hr = static_cast<IPersistFile*>(persist)->Save(Wide(linkPath).c_str(), TRUE);
        // The persist pointer holds a reference of its own besides the link's. Both must be given
        // back, or the live object count checked in ComTestFixture's TearDown stays above zero.
        static_cast<IPersistFile*>(persist)->Release();
    }
    link->Release();
    return hr;
}

// A folder that cannot be opened gives the same empty list as an empty one. The names come in
// whatever order readdir yields, so a caller expecting more than one has to sort them.
std::vector<std::string> HostNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

// Gives each test a thread with COM initialised exactly once and checks afterwards that the test
// released every object and balanced its own initialisations.
class ComTestFixture : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // S_OK rather than S_FALSE also shows that no earlier test left this thread initialised.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        // Must come before the depth check, because the call in SetUp still counts as one.
        CoUninitialize();
        EXPECT_EQ(pg::counters::ComInitDepth(), 0);
        EXPECT_EQ(pg::counters::LiveComObjects(), 0);
        MachineTest::TearDown();
    }
};

// The cases of this fixture run on both stacks.
class ComTest : public pg::test::OnBothStacksOf<ComTestFixture> {};

// A plain TEST without the fixture: the fixture's own CoInitialize would turn the first S_OK into
// S_FALSE and shift every depth by one.
TEST(ComInitialisation, IsCountedPerThread) {
    EXPECT_EQ(pg::counters::ComInitDepth(), 0);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // nested: still owes a CoUninitialize
    EXPECT_EQ(pg::counters::ComInitDepth(), 2);
    // The new thread starts at depth 0 while this one stands at 2, so its first call gives S_OK
    // again.
    std::thread([] {
        EXPECT_EQ(pg::counters::ComInitDepth(), 0);
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(pg::counters::ComInitDepth(), 0);
    CoUninitialize();  // one too many does no harm
    EXPECT_EQ(pg::counters::ComInitDepth(), 0);

    // A non-null start value, so the check below proves that the failing call clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IShellLinkA, &object)));
    EXPECT_EQ(object, nullptr);  // no object without an initialised thread
}

// First the refusals: an unknown class, aggregation and an unknown interface, none of which may
// leave an object alive. Then one object is followed through its reference count: creation makes
// 1, the three queries raise it to 4, and the releases bring it down through 3, 2 and 1 to 0.
TEST_P(ComTest, CreatesOnlyTheShellLinkAndCountsItsReferences) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // A non-null outer object asks for aggregation. The value 8 is just a non-null pattern and
    // points at nothing, so the refusal must come without using it.
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_ShellLink, reinterpret_cast<IUnknown*>(8),
                                        CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object)));
    EXPECT_EQ(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, CLSID_ShellLink, &object),
        E_NOINTERFACE);
    // The unsupported interface is asked for on a valid class, so an object built before that was
    // noticed would show up here.
    EXPECT_EQ(pg::counters::LiveComObjects(), 0);

    ASSERT_EQ(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
        S_OK);
    auto* link = static_cast<IShellLinkA*>(object);
    EXPECT_EQ(pg::counters::LiveComObjects(), 1);

    void* persist = nullptr;
    void* unknownA = nullptr;
    void* unknownB = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, &persist), S_OK);
    ASSERT_EQ(link->QueryInterface(IID_IUnknown, &unknownA), S_OK);
    ASSERT_EQ(static_cast<IPersistFile*>(persist)->QueryInterface(IID_IUnknown, &unknownB), S_OK);
    // COM's identity rule: asking any interface of an object for IUnknown must give the same
    // pointer, which is how callers compare objects.
    EXPECT_EQ(unknownA, unknownB);  // one object behind both interfaces
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(link->QueryInterface(CLSID_ShellLink, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    static_cast<IUnknown*>(unknownA)->Release();
    static_cast<IUnknown*>(unknownB)->Release();
    // Release returns the references that remain; the one left belongs to link, so the object is
    // still alive on the next line.
    EXPECT_EQ(static_cast<IPersistFile*>(persist)->Release(), 1u);
    EXPECT_EQ(pg::counters::LiveComObjects(), 1);
    EXPECT_EQ(link->Release(), 0u);
    EXPECT_EQ(pg::counters::LiveComObjects(), 0);
}

TEST_P(ComTest, GetPathGivesBackWhatSetPathSet) {
    void* object = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
        S_OK);
    auto* link = static_cast<IShellLinkA*>(object);
    // Small on purpose of the cut below: "C:\A\Lo" is 7 characters and the terminator takes the
    // eighth byte.
    char path[8];
    // With no path set the answer is S_FALSE, which still passes SUCCEEDED; the buffer is emptied
    // all the same.
    EXPECT_EQ(link->GetPath(path, sizeof(path)), S_FALSE);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(link->SetPath("C:\\A\\Long.txt"), S_OK);
    // S_OK even though the path is cut, so the return value does not tell a caller about the
    // truncation.
    EXPECT_EQ(link->GetPath(path, sizeof(path)), S_OK);
    EXPECT_STREQ(path, "C:\\A\\Lo");  // cut to the buffer, terminated
    EXPECT_EQ(link->SetPath(nullptr), E_INVALIDARG);
    link->Release();
}

// Targets a real reader must resolve exactly: the product's own, with spaces, with bytes of
// the ANSI code page above 0x7F, a host folder, and one as long as a path buffer allows.
struct TargetCase {
    // Also becomes the suffix of the test's name, so it may hold only letters, digits and
    // underscores, and must differ between cases.
    const char* name;
    // The bytes given to SetPath, in Windows-1252.
    std::string ansi;
    std::string utf8;  // what the reader prints
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of a dump of the struct's bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

// Built on the plain fixture and not on ComTest, whose parameter is already taken by the choice of
// stack.
class LinkTargetTest : public ComTestFixture, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(LinkTargetTest, ReaderFindsTheTargetPath) {
    // The folder must exist beforehand, since Save does not make missing folders.
    const std::string link = "C:\\WINDOWS\\Start Menu\\Programs\\Target.lnk";
    ASSERT_EQ(SaveLink(GetParam().ansi.c_str(), link), S_OK);
    EXPECT_EQ(LinkTargetByReader(host(link)), GetParam().utf8);
}

// In the Cp1252 case the single bytes E9, 80, 8A and 9F come back as the UTF-8 sequences C3 A9, E2
// 82 AC, C5 A0 and C5 B8. The Long target has 3 + 285 + 6 = 294 characters, beyond the 260 of
// MAX_PATH.
INSTANTIATE_TEST_SUITE_P(
    Targets, LinkTargetTest,
    ::testing::Values(
        TargetCase{"Product", "C:\\Program Files\\Pelm\\Pageglow\\PageGlow.exe",
                   "C:\\Program Files\\Pelm\\Pageglow\\PageGlow.exe"},
        TargetCase{"Spaces", "D:\\My  Apps\\Read me .txt", "D:\\My  Apps\\Read me .txt"},
        TargetCase{"Cp1252", "C:\\Caf\xE9\\\x80 \x8A\x9F.txt",
                   "C:\\Caf\xC3\xA9\\\xE2\x82\xAC \xC5\xA0\xC5\xB8.txt"},
        TargetCase{"HostPath", "/srv/pageglow/Readme.txt", "/srv/pageglow/Readme.txt"},
        TargetCase{"Long", "C:\\" + std::string(285, 'L') + "\\a.exe",
                   "C:\\" + std::string(285, 'L') + "\\a.exe"}),
    [](const auto& p) { return std::string(p.param.name); });

// Checks the raw bytes against fixed offsets. The target has 41 characters, so the whole file is
// 76 + 28 + 17 + 41 + 1 + 1 + 4 = 168 bytes.
TEST_P(ComTest, LinkFileHasTheShellLinkLayout) {
    const std::string target = "C:\\Program Files\\Pelm\\Pageglow\\Readme.txt";
    ASSERT_EQ(SaveLink(target.c_str(), "C:\\WINDOWS\\Readme File.lnk"), S_OK);
    std::string bytes = ReadHostFile(host("C:\\WINDOWS\\Readme File.lnk"));
    // Reads a little-endian 32-bit value. Each byte goes through unsigned char first; where char
    // is signed, a byte such as C0 would otherwise widen to FFFFFFC0 and spoil the upper bits.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    // Header, LinkInfo (header, VolumeID with an empty label, path, empty suffix), terminal.
    ASSERT_EQ(bytes.size(), 0x4Cu + 0x1C + 0x11 + target.size() + 1 + 1 + 4);
    EXPECT_EQ(u32(0), 0x4Cu);
    // The length is given explicitly because the bytes contain zeros; without it the expected
    // string would end after its third byte.
    EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00"
                                               "\x00\x00\x00\x46",
                                               16));
    EXPECT_EQ(u32(0x14), 0x2u);  // HasLinkInfo and nothing else: no strings, no ID list
    EXPECT_EQ(u32(0x3C), 1u);    // SW_SHOWNORMAL, the object's default
    // The LinkInfo block starts right after the 0x4C header and its first field is its own size:
    // 28 + 17 + 41 + 2 = 88, where the 2 covers the path's terminator and the empty suffix.
    EXPECT_EQ(u32(0x4C), 0x1C + 0x11 + target.size() + 2);
    // 0x2D is 0x1C + 0x11: the path follows directly on the LinkInfo header and the VolumeID.
    EXPECT_EQ(bytes.substr(0x4C + 0x2D, target.size() + 1), target + '\0');
    EXPECT_EQ(u32(bytes.size() - 4), 0u);
}

TEST_P(ComTest, SaveReplacesALinkWholeAndLeavesNothingBeside) {
    const std::string link = "C:\\WINDOWS\\Start Menu\\Programs\\Again.lnk";
    ASSERT_EQ(SaveLink("C:\\Old\\old.exe", link), S_OK);
    ASSERT_EQ(SaveLink("C:\\New\\new.exe", link), S_OK);
    EXPECT_EQ(LinkTargetByReader(host(link)), "C:\\New\\new.exe");
    // A temporary file left over from either save would appear as a second name.
    EXPECT_EQ(HostNames(host("C:\\WINDOWS\\Start Menu\\Programs")),
              std::vector<std::string>{"Again.lnk"});
    EXPECT_EQ(GetFileAttributesA(link.c_str()), FILE_ATTRIBUTE_ARCHIVE);
}

TEST_P(ComTest, SaveRefusesWhatCannotBeWritten) {
    const std::string programs = "C:\\WINDOWS\\Start Menu\\Programs";
    // A read-only link stays as it was.
    ASSERT_EQ(SaveLink("C:\\Old\\old.exe", programs + "\\Locked.lnk"), S_OK);
    // Set only after the first save, which has to create the file. The second save must then
    // respect the attribute and leave the old target readable.
    ASSERT_TRUE(SetFileAttributesA((programs + "\\Locked.lnk").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(FAILED(SaveLink("C:\\New\\new.exe", programs + "\\Locked.lnk")));
    EXPECT_EQ(LinkTargetByReader(host(programs + "\\Locked.lnk")), "C:\\Old\\old.exe");
    // A folder of that name, a missing folder, an unknown drive.
    MakeHostDirs(host(programs + "\\Folder.lnk"));
    EXPECT_TRUE(FAILED(SaveLink("C:\\x.exe", programs + "\\Folder.lnk")));
    EXPECT_TRUE(HostIsDir(host(programs + "\\Folder.lnk")));
    EXPECT_TRUE(FAILED(SaveLink("C:\\x.exe", programs + "\\Missing\\x.lnk")));
    // Save must not create the missing parent folder on its way to failing.
    EXPECT_FALSE(HostExists(host(programs + "\\Missing")));
    EXPECT_TRUE(FAILED(SaveLink("C:\\x.exe", "Q:\\x.lnk")));
    // An injected failure of the write.
    pg::faults::FailNth("IPersistFile::Save", 1, ERROR_DISK_FULL);
    EXPECT_TRUE(FAILED(SaveLink("C:\\x.exe", programs + "\\Full.lnk")));
    EXPECT_FALSE(HostExists(host(programs + "\\Full.lnk")));

    // Listed after all the refusals, so anything a failed save left in the folder shows up here,
    // whatever its name.
    std::vector<std::string> names = HostNames(host(programs));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Folder.lnk", "Locked.lnk"}));
}

// The program group swapped for a link out of the drive after the link's path was looked up:
// the save writes nothing outside the machine.
TEST_P(ComTest, SaveIntoAFolderSwappedForALinkAfterTheLookupWritesNothingOutside) {
    const std::string group = "C:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow";
    ASSERT_TRUE(CreateDirectoryA(group.c_str(), nullptr));
    // Resolved before the hook is armed: the lambda needs the host path of the genuine folder, and
    // the hook is tied to the later lookup of the link's path.
    const std::string real = host(group);
    const std::string outside = tmp() + "/outside";
    MakeHostDirs(outside);
    const std::string link = group + "\\PageGlow.lnk";
    pg::faults::RunAt("Resolved", link, [&] {
        // The folder is moved aside to free its name for the symlink, so the path already looked
        // up now leads outside.
        std::filesystem::rename(real, real + ".checked");
        std::filesystem::create_directory_symlink(outside, real);
    });
    const HRESULT hr = SaveLink("C:\\Program Files\\PageGlow.exe", link);
    // The hook refers to locals of this test, so it has to be dropped before they go out of scope.
    pg::faults::Reset();
    // Without this check the test would also pass if the hook never ran.
    EXPECT_TRUE(std::filesystem::is_symlink(real)) << "the swap did not happen";
    // The Win32 error wrapped as an HRESULT: path not found is 3, which gives 0x80070003.
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80070000u | ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(HostNames(outside), std::vector<std::string>{});
}

// ---- MultiByteToWideChar on the ANSI code page (Windows-1252).

TEST(MultiByteToWideChar, ConvertsTheCodePageWithItsTerminator) {
    // Eight bytes and the terminator give the 9 expected below. Byte 81 has no character in
    // Windows-1252 and passes through as U+0081, while 80 becomes U+20AC.
    const char text[] = "A\x80\x81\x8A\x9F\xA0\xE9\xFF";
    WCHAR out[16];
    // The filler makes units the call did not write recognisable, such as out[9] after a result of
    // 9.
    std::fill(std::begin(out), std::end(out), u'?');
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, out, 16), 9);
    const char16_t expected[] = {u'A',   0x20AC, 0x0081, 0x0160, 0x0178,
                                 0x00A0, 0x00E9, 0x00FF, 0x0000};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out[k], expected[k]) << k;
    EXPECT_EQ(out[9], u'?');

    // An explicit length converts exactly that many bytes, with no terminator added.
    std::fill(std::begin(out), std::end(out), u'?');
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 3, out, 16), 3);
    EXPECT_EQ(out[2], 0x0081);
    EXPECT_EQ(out[3], u'?');
}

TEST(MultiByteToWideChar, FollowsTheBufferRules) {
    WCHAR out[4] = {u'?', u'?', u'?', u'?'};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, nullptr, 0), 5);  // size query
    // Cleared first, so the error read afterwards must come from this call.
    SetLastError(0);
    // Four letters and the terminator need 5 units and the buffer has 4. "abc" further down needs
    // exactly 4 and is accepted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, out, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(out[0], u'?');  // nothing written past the check
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 4), 4);
    // An empty text still converts its terminator, so the result is 1 and not the 0 that means
    // failure.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "", -1, out, 4), 1);
    EXPECT_EQ(out[0], 0);

    // Each case has one thing wrong: null text, zero length, a length below -1, a negative size, a
    // null buffer with a size, another code page, or a flag. A new case should keep to this, or it
    // will not show which check refused it.
    struct Bad {
        UINT codePage;
        DWORD flags;
        const char* text;
        int length;
        WCHAR* buffer;
        int size;
    } cases[] = {
        {CP_ACP, 0, nullptr, -1, out, 4}, {CP_ACP, 0, "a", 0, out, 4},
        {CP_ACP, 0, "a", -2, out, 4},     {CP_ACP, 0, "a", -1, out, -1},
        {CP_ACP, 0, "a", -1, nullptr, 4}, {65001, 0, "a", -1, out, 4},
        {CP_ACP, 0x100, "a", -1, out, 4},
    };
    for (const Bad& bad : cases) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(bad.codePage, bad.flags, bad.text, bad.length, bad.buffer,
                                      bad.size),
                  0);
        EXPECT_NE(GetLastError(), 0u);
    }
}

// TEST_P cases run only once instantiated. LinkTargetTest has its own instantiation above and is
// not covered by this one.
PG_ON_BOTH_STACKS(ComTest);

}  // namespace
}  // namespace pg::test
