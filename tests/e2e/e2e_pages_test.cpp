// The wizard's pages on the real setup, walked by the scripted user without a view: the ways
// out, the refusals at start-up and of the target folder, and moving between the pages.
// None of these runs installs anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/version/pe_writer.h"
#include "system/install_settings.h"
#include "tests/e2e/e2e_fixture.h"

namespace pg::e2e {
namespace {

using Script = std::vector<std::string>;

const std::string kDefault = kDefaultTarget;
// The blank before the first line break belongs to the text. Boxes are compared whole, field by
// field, so a change of spacing or of where a line breaks fails the cases that expect this box.
const std::string kRefusal =
    "Your target directory name should not contain any of the \ncharacters: \\ / : * ? \" < > "
    "|, or ASCII codes below 32.";
const std::string kNotDirectory = "Non-directory file found in path, try a different directory";
const std::string kCreate = "Target folder could not be found - Create?";
// Follows a Yes to the Create question when the folder then cannot be made. It is a different box
// from the refusal above, which comes before any question is asked.
const std::string kCreateFailed =
    "Error - Target directory could not be created.\nMake sure your directory name does not "
    "contain\nany of the characters: \\ / : * ? \" < > |, or ASCII\ncodes below 32.";

// The scripted tests that walk the pages. They share one pattern: build a script of steps, let
// RunSetup play it against the real program, check that it exited cleanly, then compare the
// recorded events (open, text, box, end) with what the script should have caused. Page and control
// ids appear as text in both the scripts and the events.
class e2e_pages : public pg::test::OnBothStacksOf<E2eTest> {};

// ---- Ways out before the install ---------------------------------------------------------

struct CloseCase {
    const char* name;
    Script steps;                     // ends with the page that is closed in front
    std::vector<std::string> opened;  // every page opened, in order
};

// Each script ends by closing the page in front. A page that came back after the close would add
// an entry to the opened list, so comparing the whole list also proves that the wizard ended
// there. The nested case matters most: with seven pages opened one after another, closing the last
// must end the run without returning to an earlier one.
TEST_P(e2e_pages, CloseBoxOrAltF4OnAnyPageEndsTheWizardAtOnce) {
    const std::vector<CloseCase> cases = {
        {"Welcome", {"expect-page 101", "close"}, {"101"}},
        {"Target folder", {"click 1001", "expect-page 106", "close"}, {"101", "106"}},
        {"Confirm details",
         {"click 1001", "expect-page 106", "click 1001", "expect-page 107", "close"},
         {"101", "106", "107"}},
        {"Target folder by Alt+F4",
         {"click 1001", "expect-page 106", "key alt+f4"},
         {"101", "106"}},
        {"Confirm details, deeply nested",
         {"click 1001", "expect-page 106", "click 1002", "expect-page 101", "click 1001",
          "expect-page 106", "click 1001", "expect-page 107", "click 1001", "expect-page 106",
          "click 1001", "expect-page 107", "close"},
         {"101", "106", "101", "106", "107", "106", "107"}},
    };
    // The same scripts run with and without a view and are held to the same events, so the view
    // may not change what the wizard does.
    for (View view : {View::None, View::Offscreen}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (view == View::None ? ", no view" : ", Qt view"));
            SetupResult result = RunSetup(c.steps, view);
            ExpectCleanExit(result);
            EXPECT_EQ(Opened(result.events), c.opened) << Describe(result.events);
            // Closing a page asks for no confirmation; a question here would show up as a box
            // event.
            EXPECT_TRUE(OfKind(result.events, "box").empty()) << Describe(result.events);
            ExpectNothingInstalled();
        }
    }
}

// ---- Start-up refusals ----------------------------------------------------------------------

TEST_P(e2e_pages, RefusedSystemShowsItsOneBoxAndNoPage) {
    const std::string oleaut = host("C:\\WINDOWS\\SYSTEM\\OLEAUT32.DLL");
    struct Case {
        const char* name;
        const char* winver;
        // Runs just before the setup does and changes the machine's files. The changes stay for
        // the cases after it.
        std::function<void()> prepare;
        const char* caption;
        // How the box's text begins, not necessarily all of it: the last two cases stop at the
        // opening quote of an address.
        std::string text;
    };
    // Expected for both refused Windows versions, which get the same caption and text.
    const std::string tooOld =
        "Pelm Pageglow will only run on a machine with Windows95, Windows98 or\nWindows NT "
        "version 4 and above. Install terminating.";
    // One machine for all: each case changes it only as far as the next one needs.
    const std::vector<Case> cases = {
        {"Win32s reports version 3", "win32s", [] {}, "Error", tooOld},
        {"NT 3.51", "nt351", [] {}, "Error", tooOld},
        {"OLEAUT32 2.10", "",
         [&] { ASSERT_TRUE(pg::version::WritePeWithVersion(oleaut, (2u << 16) | 10u, 0)); },
         "Older File Detected",
         "The installer has detected that this computer has an older version of the file "
         "OLEAUT32.DLL. Pelm Pageglow requires a newer version of this file to be able to run. "
         "Please go to our download page at '"},
        {"no MSVCRT40.DLL", "",
         [&] {
             // The case before left version 2.10 of this file behind. Version 2.40, packed as (2
             // << 16) | 40 = 131112 against 131082 for 2.10, satisfies that check, so the missing
             // MSVCRT40.DLL is the one thing left to complain about. Moving or removing either
             // case breaks this chain.
             ASSERT_TRUE(pg::version::WritePeWithVersion(oleaut, (2u << 16) | 40u, 0));
             std::remove(host("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL").c_str());
         },
         "Warning",
         "The installer has detected that this computer does not have MSVCRT40.DLL on your "
         "system. Pelm Pageglow requires this file to be able to run. Please go to our "
         "download page at '"},
    };
    // The order of the cases is part of the test, because they run on one machine and build on
    // each other's changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        SetupResult result = RunSetup({"answer OK"}, View::None, c.winver);
        ExpectCleanExit(result);
        // The refusal comes before the wizard: once the box is answered the program ends without
        // having opened a page.
        EXPECT_TRUE(Opened(result.events).empty()) << Describe(result.events);
        auto boxes = OfKind(result.events, "box");
        // Fatal on failure, because the box is indexed right after; the same goes for its field
        // count below.
        ASSERT_EQ(boxes.size(), 1u) << Describe(result.events);
        ASSERT_EQ(boxes[0].fields.size(), 3u);
        EXPECT_EQ(boxes[0].fields[0], c.caption);
        // Compares the beginning alone, as long as the expected text, so what follows it in the
        // box is left open.
        EXPECT_EQ(boxes[0].fields[1].substr(0, c.text.size()), c.text);
        EXPECT_EQ(boxes[0].fields[2], "OK");
        ExpectNothingInstalled();
    }
}

// The other side of the refusals above: nt4 is accepted where nt351 is turned away, which pins the
// lower limit for NT. Each version must reach the Welcome page and open no other before it is
// closed.
TEST_P(e2e_pages, SuitableSystemsOpenTheWelcomePage) {
    for (const char* winver : {"win95", "win98", "nt4", "win2000"}) {
        SCOPED_TRACE(winver);
        SetupResult result = RunSetup({"expect-page 101", "close"}, View::None, winver);
        ExpectCleanExit(result);
        EXPECT_EQ(Opened(result.events), (std::vector<std::string>{"101"}));
        EXPECT_TRUE(Contains(result.events, {"open", {"101", "Installer - Welcome"}}))
            << Describe(result.events);
    }
}

// ---- The target folder check on Install -----------------------------------------------------

struct TargetCase {
    const char* name;
    std::string typed;
    // Played between the click on Install and the check that Confirm details is in front again.
    Script answers;            // the boxes' answers, in order
    std::vector<Event> boxes;  // what the transcript records of them
};

// Each case types a folder, moves on to Confirm details and presses Install. The check must end
// with that same page still open, the typed text still shown and the disk as it was, whether the
// folder was refused for its characters, for a file in its place, by the user's No or because it
// could not be made.
TEST_P(e2e_pages, InstallWithAFolderThatIsRefusedStaysOnConfirmDetails) {
    // Both the folder and the file in it are made before the listing below is taken, so they count
    // as part of the starting state and not as a change.
    pg::test::MakeHostDirs(host("C:\\Program Files"));
    pg::test::WriteHostFile(host("C:\\Program Files") + "/Taken", "a file, not a folder");
    // Builds a case for a character that is refused outright: one error box, answered with OK, and
    // no question about creating the folder.
    auto refused = [](const char* name, std::string typed) {
        return TargetCase{
            name, std::move(typed), {"answer OK"}, {{"box", {"Error", kRefusal, "OK"}}}};
    };
    // The message names : and / as well, yet the accepted case shows that a colon inside the path,
    // a slash and the byte 0xE9 pass the character check: it gets the Create question instead of
    // the refusal. The empty target passes too and fails only at the creation, after a Yes.
    const std::vector<TargetCase> cases = {
        refused("asterisk", "C:\\Pelm\\Page*Glow"),
        refused("question mark", "C:\\Pelm\\Page?Glow"),
        refused("double quote", "C:\\Pelm\\Page\"Glow"),
        refused("less-than", "C:\\Pelm\\Page<Glow"),
        refused("greater-than", "C:\\Pelm\\Page>Glow"),
        refused("bar", "C:\\Pelm\\Page|Glow"),
        refused("tab", "C:\\Pelm\\Page\tGlow"),
        {"accepted characters, No to the Create question",
         "C:\\Pelm:Odd/Mixed\\Caf\xE9",
         {"answer No"},
         {{"box", {"Warning", kCreate, "No"}}}},
        {"an existing file",
         "C:\\Program Files\\Taken",
         {"answer OK"},
         {{"box", {"Error", kNotDirectory, "OK"}}}},
        {"the empty target",
         "",
         {"answer Yes", "answer OK"},
         {{"box", {"Warning", kCreate, "Yes"}}, {"box", {"Error", kCreateFailed, "OK"}}}},
    };
    // Taken once for the whole loop, so a change left by one case would also show in the cases
    // after it.
    const auto before = ListTree(root() + "/drive_c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script steps = {"click 1001", "expect-page 106", "type 1003 " + c.typed,
                        "click 1001", "expect-page 107", "click 1007"};
        steps.insert(steps.end(), c.answers.begin(), c.answers.end());
        // Confirm details must be in front again after the last answer; closing it then ends the
        // run.
        steps.insert(steps.end(), {"expect-page 107", "close"});
        SetupResult result = RunSetup(steps);
        ExpectCleanExit(result);
        EXPECT_EQ(OfKind(result.events, "box"), c.boxes) << Describe(result.events);
        // Page 107 is listed once: Confirm details stayed open under the boxes and was not closed
        // and opened anew.
        EXPECT_EQ(Opened(result.events), (std::vector<std::string>{"101", "106", "107"}));
        // The text is shown as typed, with no character dropped or replaced by the check.
        EXPECT_EQ(Last(TextsOf(result.events, 107, 1009)), c.typed);
        EXPECT_EQ(ListTree(root() + "/drive_c"), before) << "the check changed the disk";
    }
}

// ---- Keeping the target folder ------------------------------------------------------------

TEST_P(e2e_pages, SavedFolderOfMoreThan99CharactersIsCutAndResetRestoresTheDefault) {
    // Grows from 8 characters to 16, then by 9 a step to 106 and by 10 a step to 136. Using the
    // length as a suffix gives each level a different name, and the result still fits the 300-byte
    // buffer below.
    std::string longFolder = "C:\\Saved";
    while (longFolder.size() < 130) longFolder += "\\Folder" + std::to_string(longFolder.size());
    // The folder has to exist, because a saved folder that is not there is passed over in favour
    // of the default, and nothing would be left to cut.
    pg::test::MakeHostDirs(host(longFolder));
    // The zeros matter: std::string::copy adds no terminator, and copying at most 299 characters
    // leaves at least one zero at the end.
    char saved[300] = {};
    longFolder.copy(saved, sizeof(saved) - 1);
    ASSERT_NE(SaveInstallDir(saved), 0);
    // The first 97 characters end on a whole level, so the cut text ends in "\F", in the middle of
    // a name. It cannot be mistaken for one of the folders made above.
    const std::string cut = longFolder.substr(0, 99);

    // Goes to Confirm details and back, so the cut text is seen on both pages. Typing another
    // folder before Reset (1004) shows that Reset brings back the default and not the saved folder
    // or the text that was there before.
    SetupResult result =
        RunSetup({"click 1001", "expect-page 106", "click 1001", "expect-page 107",
                  "wait-text 1009 " + cut, "click 1001", "expect-page 106", "wait-text 1003 " + cut,
                  "type 1003 C:\\Typed", "click 1004", "wait-text 1003 " + kDefault, "click 1001",
                  "expect-page 107", "wait-text 1009 " + kDefault, "close"});
    ExpectCleanExit(result);
    // The first Target folder page is filled with the whole saved folder; from then on the
    // pages show the first 99 characters, until Reset.
    EXPECT_EQ(Changes(TextsOf(result.events, 106, 1003)),
              (std::vector<std::string>{longFolder, cut, "C:\\Typed", kDefault}));
    EXPECT_EQ(Changes(TextsOf(result.events, 107, 1009)),
              (std::vector<std::string>{cut, kDefault}));
    // The saved value still has its 136 characters: cutting happens in the running wizard and is
    // not written back.
    EXPECT_EQ(ReadInstallDir().text, longFolder) << "nothing was installed, nothing saved";
}

TEST_P(e2e_pages, BrowseSetsTheFolderCutTo99CharactersAndCancelChangesNothing) {
    // Grows from 10 characters by 8 a step to 106, then by 9 to 124, which is past the 99 that are
    // kept.
    std::string deep = "C:\\Browsed";
    while (deep.size() < 120) deep += "\\Level" + std::to_string(deep.size());
    pg::test::MakeHostDirs(host(deep));
    // 98 characters end on a whole level, so the 99th is the backslash after it and the cut text
    // ends in a separator.
    const std::string cut = deep.substr(0, 99);

    // The cancel comes after C:\WINDOWS was chosen, so a cancel that put the default back would be
    // told apart from one that leaves the field alone. The long folder is browsed for last and
    // carried to Confirm details.
    SetupResult result =
        RunSetup({"click 1001", "expect-page 106", "click 1005", "browse C:\\WINDOWS",
                  "wait-text 1003 C:\\WINDOWS", "click 1005", "browse cancel", "click 1001",
                  "expect-page 107", "wait-text 1009 C:\\WINDOWS", "click 1001", "expect-page 106",
                  "click 1005", "browse " + deep, "click 1001", "expect-page 107", "close"});
    ExpectCleanExit(result);
    // The field shows what was chosen; a cancel leaves it; the long folder is shown whole until
    // the page's next activation change writes back the 99 characters that were kept.
    EXPECT_EQ(Changes(TextsOf(result.events, 106, 1003)),
              (std::vector<std::string>{kDefault, "C:\\WINDOWS", deep, cut}));
    // Confirm details shows the kept text from the start; the whole long folder does not appear
    // there.
    EXPECT_EQ(Changes(TextsOf(result.events, 107, 1009)),
              (std::vector<std::string>{"C:\\WINDOWS", cut}));
    ExpectNothingInstalled();
}

TEST_P(e2e_pages, PreviousAndNextManyTimesOpenANewPageShowingTheCurrentFolder) {
    Script steps;
    std::vector<std::string> opened = {"101"};
    // Thirty rounds from Welcome to Target folder and back. Moving back opens a new page each
    // time, so the expected list grows by two entries a round.
    for (int i = 0; i < 30; ++i) {
        steps.insert(steps.end(),
                     {"click 1001", "expect-page 106", "click 1002", "expect-page 101"});
        opened.insert(opened.end(), {"106", "101"});
    }
    steps.insert(steps.end(), {"click 1001", "expect-page 106", "type 1003 D:\\Elsewhere",
                               "click 1001", "expect-page 107"});
    opened.insert(opened.end(), {"106", "107"});
    // Thirty more rounds, now between Target folder and Confirm details. Button 1001 leads forward
    // on Target folder but back on Confirm details, which is why both halves of a round click the
    // same id.
    for (int i = 0; i < 30; ++i) {
        steps.insert(steps.end(),
                     {"click 1001", "expect-page 106", "click 1001", "expect-page 107"});
        opened.insert(opened.end(), {"106", "107"});
    }
    steps.push_back("close");

    SetupResult result = RunSetup(steps);
    ExpectCleanExit(result);
    EXPECT_EQ(Opened(result.events), opened);
    // Each visit fills the page from the setting: the default until it was typed over, then
    // the typed folder on every later visit of either page.
    std::string current = kDefault;
    int visits = 0;
    // Replays the events in order. At each opening the expected folder is the one last seen in the
    // field before it, because the new page's own text events come later in the list. A page
    // filled wrongly is therefore caught before its text could become the expected value.
    for (std::size_t i = 0; i < result.events.size(); ++i) {
        const Event& e = result.events[i];
        // The typed folder reaches the check this way: once its text event has passed, later pages
        // are expected to show it.
        if (e.kind == "text" && e.fields[0] == "106" && e.fields[1] == "1003")
            current = e.fields[2];
        if (e.kind != "open" || (e.fields[0] != "106" && e.fields[0] != "107")) continue;
        ++visits;
        const std::string control = e.fields[0] == "106" ? "1003" : "1009";
        bool filled = false;
        // Looks ahead for the fill, but stops at the next opening, so that a text set on a later
        // page cannot count for this visit.
        for (std::size_t j = i + 1; j < result.events.size() && !filled; ++j) {
            const Event& t = result.events[j];
            if (t.kind == "open") break;
            filled = t.kind == "text" && t.fields[0] == e.fields[0] && t.fields[1] == control &&
                     t.fields[2] == current;
        }
        EXPECT_TRUE(filled) << "visit " << visits << " of " << e.fields[0] << " not filled with "
                            << current;
    }
    // Target folder is opened 30 + 1 + 30 = 61 times and Confirm details 1 + 30 = 31 times, 92
    // visits in all. Without the count, a run with too few openings would pass the loop unnoticed.
    EXPECT_EQ(visits, 31 + 61);
    EXPECT_EQ(Last(TextsOf(result.events, 107, 1009)), "D:\\Elsewhere");
    ExpectNothingInstalled();
}

// Esc is pressed on each of the three pages before Enter moves on, so a page that Esc closed would
// break the script at its next step. The last Enter presses Install, which asks about the missing
// folder; No returns to Confirm details.
TEST_P(e2e_pages, EnterPressesTheDefaultButtonAndEscDoesNothing) {
    for (View view : {View::None, View::Offscreen}) {
        SCOPED_TRACE(view == View::None ? "no view" : "Qt view");
        SetupResult result =
            RunSetup({"expect-page 101", "key esc", "key enter", "expect-page 106", "key esc",
                      "type 1003 C:\\Keyboard", "key enter", "expect-page 107", "key esc",
                      "key enter", "answer No", "expect-page 107", "close"},
                     view);
        ExpectCleanExit(result);
        EXPECT_EQ(Opened(result.events), (std::vector<std::string>{"101", "106", "107"}));
        EXPECT_EQ(OfKind(result.events, "box"),
                  (std::vector<Event>{{"box", {"Warning", kCreate, "No"}}}));
        // Esc ended no page: Welcome and Target folder ended by moving on, Confirm details by the
        // close box's quit.
        EXPECT_EQ(OfKind(result.events, "end"),
                  (std::vector<Event>{
                      {"end", {"101", "0"}}, {"end", {"106", "0"}}, {"end", {"107", "0"}}}))
            << Describe(result.events);
        // No to the question must leave the typed folder unmade.
        EXPECT_FALSE(pg::test::HostExists(host("C:\\Keyboard")));
    }
}

// The focus moves with Tab, Shift+Tab, the arrows and the mnemonics; a push button that the
// keyboard reaches is the default while it has the focus, and Enter presses it.
TEST_P(e2e_pages, EnterPressesTheButtonTheKeyboardMovedTo) {
    struct Case {
        const char* name;
        Script steps;
        std::vector<std::string> opened;
        std::vector<Event> boxes;
    };
    const Script toConfirm = {"click 1001", "expect-page 106", "click 1001", "expect-page 107"};
    // The first script is taken by value, so appending to it leaves the shared toConfirm as it was
    // for the next case.
    auto concat = [](Script a, const Script& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The expected results follow from where the focus starts: Next on Target folder, Install on
    // Confirm details and Yes in the question. A bare letter works as a mnemonic while a button
    // has the focus; in the field it is typed, so the mnemonics case needs Alt+N to leave the page
    // after Tab and x.
    const std::vector<Case> cases = {
        {"Confirm details: Tab to Previous, Enter",
         concat(toConfirm, {"key tab", "key enter", "expect-page 106", "close"}),
         {"101", "106", "107", "106"},
         {}},
        {"Confirm details: Right to Previous, Enter",
         concat(toConfirm, {"key right", "key enter", "expect-page 106", "close"}),
         {"101", "106", "107", "106"},
         {}},
        {"Target folder: Shift+Tab twice to Previous, Enter",
         {"click 1001", "expect-page 106", "key shift+tab", "key shift+tab", "key enter",
          "expect-page 101", "close"},
         {"101", "106", "101"},
         {}},
        {"Target folder: Tab into the field, Enter is Next",
         {"click 1001", "expect-page 106", "key tab", "key enter", "expect-page 107", "close"},
         {"101", "106", "107"},
         {}},
        {"Mnemonics; a letter in the field is typed",
         {"key n", "expect-page 106", "key p", "expect-page 101", "key N", "expect-page 106",
          "key tab", "key x", "key alt+n", "expect-page 107", "close"},
         {"101", "106", "101", "106", "107"},
         {}},
        {"Install by its letter, No by its letter",
         concat(toConfirm, {"key i", "key n", "expect-page 107", "close"}),
         {"101", "106", "107"},
         {{"box", {"Warning", kCreate, "No"}}}},
        {"The question: Esc and Alt+F4 do nothing, N is No",
         concat(toConfirm,
                {"key enter", "key esc", "key alt+f4", "key n", "expect-page 107", "close"}),
         {"101", "106", "107"},
         {{"box", {"Warning", kCreate, "No"}}}},
        {"The question: Tab to No, Enter",
         concat(toConfirm, {"key enter", "key tab", "key enter", "expect-page 107", "close"}),
         {"101", "106", "107"},
         {{"box", {"Warning", kCreate, "No"}}}},
    };
    for (View view : {View::None, View::Offscreen}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (view == View::None ? ", no view" : ", Qt view"));
            SetupResult result = RunSetup(c.steps, view);
            ExpectCleanExit(result);
            EXPECT_EQ(Opened(result.events), c.opened) << Describe(result.events);
            EXPECT_EQ(OfKind(result.events, "box"), c.boxes) << Describe(result.events);
            ExpectNothingInstalled();
        }
    }
    // What is typed over the folder that the keyboard selected (Tab from Next, Shift+Tab from
    // Browse) is the folder Confirm details shows, a letter or a whole folder key by key.
    struct Typed {
        // The keys that bring the focus from Next to the field.
        Script toField;
        // A whole step, with its command word: "key" for a single key, "keys" for a text typed key
        // by key.
        std::string keys;
    };
    // The third entry passes through the field to Browse and comes back with Shift+Tab, which must
    // select the old text just as Tab does. Its two blanks in a row must both survive the typing.
    const Typed typings[] = {
        {{"key tab"}, "key x"},
        {{"key tab"}, "keys C:\\Pelm\\Typed"},
        {{"key tab", "key tab", "key shift+tab"}, "keys D:\\Two  Blanks"},
    };
    for (View view : {View::None, View::Offscreen}) {
        for (const Typed& t : typings) {
            SCOPED_TRACE(t.keys + (view == View::None ? ", no view" : ", Qt view"));
            Script steps = concat({"key n", "expect-page 106"}, t.toField);
            steps = concat(steps, {t.keys, "key enter", "expect-page 107", "close"});
            SetupResult typed = RunSetup(steps, view);
            ExpectCleanExit(typed);
            // Drops the command word by cutting after the first blank: in "keys D:\Two  Blanks"
            // that is at index 4, leaving "D:\Two  Blanks" with its own blanks intact.
            const std::string folder = t.keys.substr(t.keys.find(' ') + 1);
            // Had the old folder not been selected, the keys would have been added to it and the
            // page would show both.
            EXPECT_EQ(Last(TextsOf(typed.events, 107, 1009)), folder) << Describe(typed.events);
        }
    }
}

// A folder typed with trailing blanks or dots is made without them, as Windows makes it; the
// install, the saved folder and the links use the folder that was made, and every file lands.
struct TrailingCase {
    const char* name;
    // What the user enters, blanks and dots included.
    const char* typed;
    // The folder that must exist afterwards, and the text that the page and the saved setting must
    // hold.
    const char* made;
};

// Here the parameter is the case itself, so each target is a test of its own and not a turn in a
// loop. That is why this fixture has its own instantiation below.
class e2e_trailing : public E2eTest, public ::testing::WithParamInterface<TrailingCase> {};

// Runs a whole install: it answers Yes to creating the folder, waits through the copying and
// finishes on page 109. The typed name may appear on the page at first, but from the check onwards
// the made name must be used throughout; a mixture of the two would leave files, links or the
// saved setting pointing at different names.
TEST_P(e2e_trailing, ATargetWithTrailingBlanksOrDotsInstallsWholeIntoTheFolderMade) {
    const TrailingCase& c = GetParam();
    Script steps = {"expect-page 101", "click 1001",
                    "expect-page 106", std::string("type 1003 ") + c.typed,
                    "click 1001",      "expect-page 107",
                    "click 1007",      "answer Yes",
                    "expect-page 108"};
    for (const std::string& step : WaitThroughRun()) steps.push_back(step);
    steps.insert(steps.end(), {"expect-page 109", "click 1014"});
    SetupResult result = RunSetup(steps);
    ExpectCleanExit(result);
    // The page shows what was typed, and the folder made once it has been checked.
    EXPECT_EQ(First(TextsOf(result.events, 107, 1009)), c.typed);
    EXPECT_EQ(Last(TextsOf(result.events, 107, 1009)), c.made);
    EXPECT_TRUE(Contains(result.events, {"end", {"108", "1"}})) << Describe(result.events);
    // The one box is the Create question. A failed copy or a missing uninstall file would bring up
    // another.
    EXPECT_TRUE(OfKind(result.events, "box").size() == 1) << Describe(result.events);
    // Goes through the progress texts of page 108, since a failure may be reported there without a
    // box.
    for (const std::string& line : TextsOf(result.events, 108, 1012))
        EXPECT_EQ(line.find("Couldn't"), std::string::npos) << line;
    ExpectInstalled(c.made, FirstUninstallBlock(c.made));
    EXPECT_EQ(ReadInstallDir().text, c.made);
}

// Trailing blanks and dots go in any mixture, as "Dots. ." becomes "Dots", while blanks inside a
// name stay. A last name of nothing but blanks disappears together with its separator, and a
// folder in the middle is trimmed too: "C:\Pelm.\App." becomes "C:\Pelm\App". The case names
// become part of the test names, so they have to be made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Targets, e2e_trailing,
    ::testing::Values(TrailingCase{"TwoBlanks", "C:\\Pelm\\Two  Blanks ", "C:\\Pelm\\Two  Blanks"},
                      TrailingCase{"DotsAndBlanks", "C:\\Pelm\\Dots. .", "C:\\Pelm\\Dots"},
                      TrailingCase{"ALastNameOfBlanks", "C:\\Pelm\\Sub\\  ", "C:\\Pelm\\Sub"},
                      TrailingCase{"AFolderBeforeItWithADot", "C:\\Pelm.\\App.", "C:\\Pelm\\App"}),
    [](const ::testing::TestParamInfo<TrailingCase>& p) { return std::string(p.param.name); });

PG_ON_BOTH_STACKS(e2e_pages);

}  // namespace
}  // namespace pg::e2e
