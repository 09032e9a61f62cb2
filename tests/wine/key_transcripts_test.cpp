// The keyboard on both platforms: the same key scripts walk the real setup.exe under Wine, whose
// keys go through the system's input queue to Wine's own dialog manager, and the stand-in's setup,
// whose keys its model decides. After every key each scripted user records where the focus is and
// which push button is drawn as the default; the two transcripts must tell the same story: the
// pages reached, the buttons pressed, the boxes answered and every focus and default move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/manifest.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/wine/wine_machine.h"

namespace fs = std::filesystem;

namespace pg::wine {
namespace {

using pg::e2e::Event;
using Script = std::vector<std::string>;

// Lines that the two platforms knowingly record otherwise: Wine's line, the stand-in's, why;
// with 'after', only where it follows that line.
struct KnownDifference {
    const char* wine;
    const char* standIn;
    const char* reason;
    const char* after = nullptr;
};
constexpr const char* kQuitEndsTheLoop =
    "A page whose modal loop ends because the program quits (Alt+F4 sends WM_CLOSE, which posts "
    "the quit) returns what the platform's dialog loop makes of it: Wine the page's default push "
    "button (1001 on Target folder even when Reset and Browse were pressed last), the stand-in 0. "
    "The system only tells -1 (no page) from any other result.";
constexpr const char* kEscOnYesNo =
    "Esc on a Yes/No message box: Wine's box answers IDCANCEL (recorded as Cancel), where a "
    "Windows Yes/No box, which has no Cancel button, ignores Esc, as the stand-in's does. The "
    "next key (N) then finds the box still up on the stand-in and answers No there, while under "
    "Wine it finds Confirm details again. Either way only Yes creates the folder, so both stay "
    "on Confirm details with nothing started.";
const KnownDifference kKnownDifferences[] = {
    {"end 106 1001", "end 106 0", kQuitEndsTheLoop},
    {"end 107 1007", "end 107 0", kQuitEndsTheLoop},
    {"end 109 1014", "end 109 0", kQuitEndsTheLoop},
    {"box Warning Target folder could not be found - Create? Cancel", "focus box 6", kEscOnYesNo},
    {"focus 107 1007 1007", "box Warning Target folder could not be found - Create? No",
     kEscOnYesNo, "box Warning Target folder could not be found - Create? Cancel"},
};

// Controls whose texts are not compared, and why.
struct UncomparedTexts {
    const char* control;  // "TEMPLATE CONTROL"
    const char* reason;
};
const UncomparedTexts kUncomparedTexts[] = {
    {"106 1003",
     "Letters typed into the Target folder field change its text inside the edit control, which "
     "sends no WM_SETTEXT that the watch DLL could see; the stand-in records every text the "
     "field holds. What the typing made is compared where the page passes it on: the folder "
     "shown on Confirm details (107 1009) and the install's outcome."},
    {"108 1010", "The progress lines a quit request finds depend on where the run was."},
    {"108 1012", "The progress lines a quit request finds depend on where the run was."},
};

std::string Line(const Event& event) {
    std::string line = event.kind;
    for (const auto& field : event.fields) line += " " + field;
    return line;
}

// Everything but the texts, in order, with Wine's known differences mapped to the stand-in's.
std::vector<std::string> Story(const std::vector<Event>& events, bool onWine) {
    std::vector<std::string> lines;
    std::string previous;  // Wine's own previous line
    for (const Event& event : events) {
        if (event.kind == "text") continue;
        const std::string own = onWine ? Normalised(Line(event)) : Line(event);
        std::string line = own;
        for (const auto& row : kKnownDifferences) {
            if (onWine && own == row.wine && (!row.after || previous == row.after))
                line = row.standIn;
        }
        previous = own;
        lines.push_back(line);
    }
    return lines;
}

// The texts each compared control was given, in order (between controls the order is not
// compared: a page refreshes its fields as it is activated, at different moments on the two).
std::map<std::string, std::vector<std::string>> Texts(const std::vector<Event>& events,
                                                      bool onWine) {
    std::map<std::string, std::vector<std::string>> texts;
    for (const Event& event : events) {
        if (event.kind != "text" || event.fields.size() != 3) continue;
        const std::string control = event.fields[0] + " " + event.fields[1];
        bool compared = true;
        for (const auto& row : kUncomparedTexts) compared = compared && control != row.control;
        if (compared)
            texts[control].push_back(onWine ? Normalised(event.fields[2]) : event.fields[2]);
    }
    return texts;
}

std::string Shown(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += "  " + line + "\n";
    return all;
}

// What both machines have before the run, beyond a fresh install of the system.
enum class Before {
    Nothing,
    FolderAtFirstDll,  // a folder stands where the first DLL goes: the copy question comes
    GamesFolder,       // C:\Games, for the folder browser to choose
};

struct KeyCase {
    const char* name;
    Script steps;
    Before before = Before::Nothing;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

// Where the run's steps begin: Welcome's Next by its mnemonic, the folder's Next by Enter (the
// focus opens on Next), Install by Enter, and Yes to creating the folder by its letter.
Script ToProgress() {
    return {"expect-page 101", "key alt+n", "expect-page 106", "key enter",
            "expect-page 107", "key enter", "key y",           "expect-page 108"};
}

// Steps that wait through the copying before the first DLL in short waits: the status line shows
// each of these record names in turn.
Script WaitUntilTheDlls() {
    int firstDll = 0;
    while (firstDll < g_manifestCount && (g_manifest[firstDll].flags & ENTRY_SYSTEM) == 0)
        ++firstDll;
    Script steps;
    for (int i = 400; i < firstDll; i += 400) {
        if ((g_manifest[i].flags & ENTRY_SKIP) == 0)
            steps.push_back(std::string("wait-text 1012 ") + g_manifest[i].name);
    }
    return steps;
}

Script Joined(std::initializer_list<Script> parts) {
    Script all;
    for (const Script& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const KeyCase kCases[] = {
    {"WelcomeAndTargetFolder",
     {"expect-page 101", "key tab", "key shift+tab", "key right", "key down", "key left", "key up",
      "key space",  // Next
      "expect-page 106", "key tab", "key tab", "key tab", "key tab", "key tab", "key shift+tab",
      "key left", "key right", "key shift+tab",
      "key enter",  // Previous, drawn as the default once the focus is on it
      "expect-page 101", "key n", "expect-page 106", "key alt+r",
      // The folder browser, which Alt+F4 cancels. The page handles WM_ACTIVATE itself, so
      // the dialog manager neither saves its focus nor gives it back: the page takes the
      // focus and passes it to its first tab stop, Next, wherever it was before.
      "key alt+b", "key alt+f4", "expect-page 106",
      // Again from Browse reached by Tab, drawn as the default: the focus comes back to Next
      // and Browse stays drawn as the default, so Enter presses Next (DM_GETDEFID).
      "key tab", "key tab", "key space", "key alt+f4", "expect-page 106", "key enter",
      "expect-page 107", "key alt+f4"}},
    {"TypingIntoTheFieldAndConfirm",
     {"expect-page 101", "key enter", "expect-page 106", "key tab",  // the field, its text chosen
      "key c", "key space", "key shift+tab", "key alt+p", "expect-page 101", "key enter",
      "expect-page 106", "key alt+n", "expect-page 107", "key tab",
      "key enter",  // "< Previous", drawn as the default
      "expect-page 106", "key enter", "expect-page 107", "key alt+i",
      // The folder question: Tab and the arrows move between Yes and No; N answers No.
      "key tab", "key right", "key left", "key shift+tab", "key n", "expect-page 107", "key enter",
      "key tab", "key enter",  // No by Tab and Enter
      "expect-page 107", "key alt+f4"}},
    {"ProgressPage",
     Joined({ToProgress(),
             // Enter gives IDOK, which the page ignores, until Tab has made Quit Install the
             // default; then Enter quits.
             {"key enter", "key tab", "key enter", "wait-text 1010 Undoing changes"}})},
    {"CopyError",
     Joined({ToProgress(),
             // Through the copying in short waits: under Wine it takes many seconds.
             WaitUntilTheDlls(),
             {"expect-page 113", "key tab", "key shift+tab", "key right", "key left",
              "key enter",  // Retry: the copy fails again and the question comes again
              "expect-page 113", "key r", "expect-page 113", "key tab",
              "key enter",  // Ignore, the default now that the focus is on it
              "expect-page 109", "key tab", "key enter"}}),
     Before::FolderAtFirstDll},
    // Tab from Next into the field selects its text: the folder typed key by key replaces it,
    // and Confirm details shows exactly that folder.
    {"TabIntoTheFieldAndType",
     {"expect-page 101", "key enter", "expect-page 106", "key tab", "keys C:\\Pelm\\Typed",
      "key enter", "expect-page 107", "wait-text 1009 C:\\Pelm\\Typed", "key alt+f4"}},
    // Esc on the folder question creates nothing and starts nothing (see the table above).
    {"EscOnTheCreateQuestion",
     {"expect-page 101", "key enter", "expect-page 106", "key tab", "keys C:\\Pelm\\Esc",
      "key enter", "expect-page 107", "key enter", "key esc", "key n", "expect-page 107",
      "key alt+f4"}},
    // The folder browser's answers; after it closes the focus is on Next, which Enter presses.
    {"FolderBrowser",
     {"expect-page 101", "click 1001", "expect-page 106", "click 1005", "browse C:\\Games",
      "expect-page 106", "key enter",
      "expect-page 107",  // shows the folder chosen
      "key alt+p", "expect-page 106", "click 1005", "browse cancel", "expect-page 106", "close"},
     Before::GamesFolder},
};

class WineRunTest : public WineTest {
  protected:
    // Makes a folder on both machines: the stand-in's path below its C:, Wine's below drive_c.
    void MakeFolderOnBoth(const std::string& standIn, const std::string& wine) {
        fs::create_directories(host(standIn));
        ASSERT_EQ(MakeWinePrefix(wine_), 0);
        fs::create_directories(wine_ + "/prefix/drive_c/" + wine);
    }
};

class KeyTranscripts : public WineRunTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTranscripts, TellTheSameStoryOnWineAndOnTheStandIn) {
    const KeyCase& c = GetParam();
    if (c.before == Before::FolderAtFirstDll)
        MakeFolderOnBoth("C:\\WINDOWS\\SYSTEM\\pgbutton.dll",
                         SystemFolderOnDisk(kCurrentWindows) + "/pgbutton.dll");
    if (c.before == Before::GamesFolder) MakeFolderOnBoth("C:\\Games", "Games");
    const pg::e2e::SetupResult standIn = RunSetup(c.steps, pg::e2e::View::None, "win2000");
    ASSERT_EQ(standIn.exitCode, 0) << standIn.output;
    const WineRun wine = RunOnWine(wine_, c.steps);
    ASSERT_EQ(wine.exitCode, 0) << wine.output;

    const auto wineStory = Story(wine.events, true), standInStory = Story(standIn.events, false);
    EXPECT_EQ(wineStory, standInStory) << "Wine:\n"
                                       << Shown(wineStory) << "stand-in:\n"
                                       << Shown(standInStory);
    const auto wineTexts = Texts(wine.events, true), standInTexts = Texts(standIn.events, false);
    for (const auto& [control, texts] : standInTexts) {
        auto it = wineTexts.find(control);
        ASSERT_NE(it, wineTexts.end()) << "no texts for " << control << " on Wine";
        EXPECT_EQ(it->second, texts) << control;
    }
    EXPECT_EQ(wineTexts.size(), standInTexts.size());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTranscripts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& param) {
                             return std::string(param.param.name);
                         });

// The pixels of a PNG file as the scripted user on Windows writes it (8-bit RGB, stored deflate
// blocks), rows from the top; empty when the file is not of that form.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
Picture ReadPicture(const std::string& bytes) {
    Picture picture;
    auto number = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
    };
    if (bytes.size() < 33 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return picture;
    std::string zlib;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t size = number(at);
        if (bytes.compare(at + 4, 4, "IHDR") == 0) {
            picture.width = number(at + 8);
            picture.height = number(at + 12);
        }
        if (bytes.compare(at + 4, 4, "IDAT") == 0) zlib += bytes.substr(at + 8, size);
        at += 12 + size;
    }
    std::string raw;
    for (std::size_t at = 2; at + 5 <= zlib.size();) {
        const bool last = (zlib[at] & 1) != 0;
        const std::size_t size = static_cast<std::uint8_t>(zlib[at + 1]) |
                                 static_cast<std::size_t>(static_cast<std::uint8_t>(zlib[at + 2]))
                                     << 8;
        raw += zlib.substr(at + 5, size);
        at += 5 + size;
        if (last) break;
    }
    const std::size_t stride = std::size_t{picture.width} * 3 + 1;
    if (raw.size() != stride * picture.height) return {};
    for (std::size_t row = 0; row < picture.height; ++row)
        picture.rgb.insert(picture.rgb.end(), raw.begin() + static_cast<long>(row * stride + 1),
                           raw.begin() + static_cast<long>((row + 1) * stride));
    return picture;
}

// A shot under Wine is the page as it draws itself, even without a display: the page's own
// pixels, its face and its controls' dark text and frames.
TEST_F(WineRunTest, AShotOnWindowsIsAPictureOfThePage) {
    const WineRun wine = RunOnWine(wine_, {"expect-page 101", "click 1001", "expect-page 106",
                                           "shot R:\\target.png", "key alt+f4"});
    ASSERT_EQ(wine.exitCode, 0) << wine.output;
    const Picture picture = ReadPicture(pg::test::ReadHostFile(wine_ + "/io/target.png"));
    ASSERT_FALSE(picture.rgb.empty());
    // The page's 231 x 158 dialog units in pixels, at least.
    EXPECT_GE(picture.width, 340u);
    EXPECT_GE(picture.height, 250u);
    std::map<std::uint32_t, std::size_t> colours;
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        ++colours[std::uint32_t{picture.rgb[i]} << 16 | std::uint32_t{picture.rgb[i + 1]} << 8 |
                  picture.rgb[i + 2]];
    const std::size_t pixels = picture.rgb.size() / 3;
    std::size_t dark = 0, mostCommon = 0;
    for (const auto& [colour, count] : colours) {
        if (((colour >> 16) & 0xFF) < 64 && ((colour >> 8) & 0xFF) < 64 && (colour & 0xFF) < 64)
            dark += count;
        mostCommon = std::max(mostCommon, count);
    }
    EXPECT_GE(colours.size(), 4u);
    EXPECT_GT(dark, pixels / 100) << "no text or frames";  // a page of text has some
    EXPECT_LT(dark, pixels / 4) << "mostly dark: the page did not draw";
    EXPECT_GT(mostCommon, pixels / 2) << "the page's face";
}

}  // namespace
}  // namespace pg::wine
