// The sample medium on disk: exactly what the manifest lists plus setup, contents of real kinds,
// and the sizes of the product.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/manifest.h"
#include "platform/version/pe_reader.h"
#include "tests/install_run/build_dir.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

std::string Head(const fs::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The size the product's layout gives its uninstaller.
constexpr double kProductUninstallerSize = 57344;

// The product's uninstaller, built for this platform: an ELF here.
std::string UninstallerPath() {
    return ThisBuildDir() + "/sample/programs/UnInstall.exe";
}

TEST(SampleMedium, HoldsExactlyTheManifestAndSetup) {
    const fs::path medium = ThisBuildDir() + "/medium";
    std::set<std::string> listed;
    for (std::int32_t i = 0; i < g_manifestCount; ++i) {
        const ManifestEntry& e = g_manifest[i];
        const std::string rel = std::string(e.dir) + "/" + e.name;
        listed.insert(rel);
        const fs::path p = medium.string() + rel;
        if (e.flags & ENTRY_DIRECTORY) {
            EXPECT_TRUE(fs::is_directory(p)) << rel;
        } else {
            EXPECT_TRUE(fs::is_regular_file(p)) << rel;
        }
    }
    std::uintmax_t total = 0, outside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(medium)) {
        std::string rel = entry.path().string().substr(medium.string().size());
        if (rel == "/setup" || rel == "/setup_view.so") continue;
        EXPECT_TRUE(listed.count(rel)) << "not in the manifest: " << rel;
        if (!entry.is_regular_file()) continue;
        total += entry.file_size();
        if (rel.rfind("/MoreTemplates/", 0) != 0) outside += entry.file_size();
    }
    // The uninstaller is a real program here, larger than the product's own bytes for it.
    const double uninstaller =
        static_cast<double>(fs::file_size(medium / "UnInstall.exe")) - kProductUninstallerSize;
    EXPECT_NEAR((static_cast<double>(total) - uninstaller) / 1e6, 21.8, 0.3);
    EXPECT_NEAR((static_cast<double>(outside) - uninstaller) / 1e6, 6.7, 0.3);
}

TEST(SampleMedium, ContentsAreOfRealKinds) {
    const std::string medium = ThisBuildDir() + "/medium";
    for (std::int32_t i = 0; i < g_manifestCount; ++i) {
        const ManifestEntry& e = g_manifest[i];
        if (e.flags & ENTRY_DIRECTORY) continue;
        const std::string name = e.name, path = medium + e.dir + "/" + name;
        const std::string ext = name.substr(name.rfind('.') + 1);
        const std::string head = Head(path, 8);
        if (ext == "gif") {
            EXPECT_EQ(head.substr(0, 6), "GIF89a") << path;
        }
        if (ext == "jpg") {
            EXPECT_EQ(head.substr(0, 3), "\xFF\xD8\xFF") << path;
        }
        if (ext == "png") {
            EXPECT_EQ(head, "\x89PNG\r\n\x1a\n") << path;
        }
        if (ext == "htm") {
            EXPECT_EQ(head.substr(0, 6), "<html>") << path;
        }
        if (ext == "ttf") {
            EXPECT_EQ(head.substr(0, 4), std::string("\0\1\0\0", 4)) << path;
        }
        if (ext == "exe" && name == "UnInstall.exe") {
            EXPECT_EQ(head.substr(0, 4),
                      "\x7F"
                      "ELF")
                << path;
        } else if (ext == "exe") {
            EXPECT_EQ(head.substr(0, 2), "MZ") << path;
        }
        if (ext == "hlp") {
            EXPECT_EQ(head.substr(0, 4), "\x3F\x5F\x03" + std::string(1, '\0')) << path;
        }
        if (ext == "dll" && std::string(e.dir) == "/System/SSR Dlls") {
            EXPECT_EQ(head.substr(0, 4),
                      "\x7F"
                      "ELF")
                << path;
        }
    }
}

// The run-time DLL of the system folder is an image a loader takes: a PE32 DLL whose version
// resource says 1.0, older than any real MSVCRT40.DLL.
TEST(SampleMedium, TheRunTimeIsALoadableDllOlderThanAnyReal) {
    const std::string bytes = ReadHostFile(ThisBuildDir() + "/medium/System/msvcrt40.dll");
    const auto* file = reinterpret_cast<const std::uint8_t*>(bytes.data());
    auto u16 = [&](std::size_t at) {
        return at + 2 <= bytes.size() ? file[at] | file[at + 1] << 8 : -1;
    };
    ASSERT_EQ(bytes.substr(0, 2), "MZ");
    const std::size_t pe = static_cast<std::size_t>(u16(0x3C));
    ASSERT_EQ(bytes.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(u16(pe + 4), 0x014C);       // i386
    EXPECT_NE(u16(pe + 22) & 0x2000, 0);  // IMAGE_FILE_DLL
    EXPECT_EQ(u16(pe + 24), 0x010B);      // the PE32 optional header
    pg::version::ByteRange block, fixed;
    ASSERT_TRUE(pg::version::FindVersionResource(file, bytes.size(), &block));
    ASSERT_TRUE(pg::version::FindVersionValue(file + block.offset, block.size, "\\", &fixed));
    const std::uint8_t* info = file + block.offset + fixed.offset;
    const std::uint32_t fileVersionMS =
        static_cast<std::uint32_t>(info[8] | info[9] << 8 | info[10] << 16 | info[11] << 24);
    EXPECT_EQ(fileVersionMS, 0x00010000u);
}

class MediumGenerator : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    // The generator's command line for a medium in OUT, with the build's fonts and DLLs.
    static std::string Command(const std::string& out) {
        std::string command = ThisBuildDir() + "/tools/medium_gen/medium_gen --out '" + out +
                              "' --fonts '" PGSETUP_SAMPLE_FONTS_DIR "'";
        for (const char* dll :
             {"pgbutton", "pgeffect", "pgexport", "pgfilter", "pgheadng", "pgimage", "pgtextur"}) {
            command += " --dll '" + ThisBuildDir() + "/sample/dlls/" + dll + ".dll'";
        }
        return command + " --file 'UnInstall.exe=" + UninstallerPath() + "'";
    }
};

// A second run of the generator writes the same bytes and dates as the build did.
TEST_P(MediumGenerator, WritesTheSameTreeEveryTime) {
    const std::string again = tmp() + "/again";
    ASSERT_EQ(std::system((Command(again) + " >/dev/null").c_str()), 0);
    const fs::path medium = ThisBuildDir() + "/medium";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(medium)) {
        std::string rel = entry.path().string().substr(medium.string().size());
        if (rel == "/setup" || rel == "/setup_view.so" || !entry.is_regular_file()) continue;
        const fs::path other = again + rel;
        ASSERT_TRUE(fs::is_regular_file(other)) << rel;
        EXPECT_EQ(ReadHostFile(entry.path().string()), ReadHostFile(other.string())) << rel;
        EXPECT_EQ(HostMTime(entry.path().string()), HostMTime(other.string())) << rel;
        ++files;
    }
    EXPECT_EQ(files, 3659);
}

// A platform's own program in place of a generated item, and an item dated otherwise than the
// medium: the bytes and the date are the ones asked for, everything else as always.
TEST_P(MediumGenerator, PutsAGivenFileInPlaceAndDatesAnItemAsAsked) {
    const std::string program = tmp() + "/program.exe";
    WriteHostFile(program, "MZ a real program");
    const std::string out = tmp() + "/medium";
    ASSERT_EQ(std::system((Command(out) + " --file 'PageGlow.exe=" + program +
                           "' --time System/msvcrt40.dll=631152000 >/dev/null")
                              .c_str()),
              0);
    EXPECT_EQ(ReadHostFile(out + "/PageGlow.exe"), "MZ a real program");
    EXPECT_EQ(HostMTime(out + "/PageGlow.exe"), 953121600);  // the medium's date
    EXPECT_EQ(HostMTime(out + "/System/msvcrt40.dll"), 631152000);
    EXPECT_EQ(ReadHostFile(out + "/System/msvcrt40.dll"),
              ReadHostFile(ThisBuildDir() + "/medium/System/msvcrt40.dll"));
    EXPECT_EQ(ReadHostFile(out + "/UnInstall.exe"),
              ReadHostFile(ThisBuildDir() + "/medium/UnInstall.exe"));
}

// A replacement or a date for something the medium does not hold, or given badly, is refused:
// the medium would otherwise silently lack what the build meant to put on it.
TEST_P(MediumGenerator, RefusesAReplacementOrADateItCannotApply) {
    const std::string program = tmp() + "/program.exe";
    WriteHostFile(program, "MZ");
    const struct {
        const char* what;
        std::string args;
    } cases[] = {
        {"an item the layout lacks", "--file 'Missing.exe=" + program + "'"},
        {"a folder", "--file 'Fonts=" + program + "'"},
        {"no '='", "--file PageGlow.exe"},
        {"nothing after '='", "--file PageGlow.exe="},
        {"a date for an item the layout lacks", "--time Missing.dll=631152000"},
        {"a date that is no number", "--time System/msvcrt40.dll=1990-01-01"},
        {"a date before 1970", "--time System/msvcrt40.dll=-1"},
    };
    for (const auto& c : cases) {
        const std::string out = tmp() + "/refused";
        const std::string command = Command(out) + " " + c.args + " >/dev/null 2>&1";
        EXPECT_NE(std::system(command.c_str()), 0) << c.what;
        EXPECT_FALSE(HostExists(out + "/PageGlow.exe")) << c.what;
    }
}

PG_ON_BOTH_STACKS(MediumGenerator);

}  // namespace
}  // namespace pg::test
