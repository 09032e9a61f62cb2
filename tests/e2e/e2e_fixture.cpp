/*
 * Runs the setup against a test's machine root, then checks what it left on disk and in the hives
 * and picks through the events it reported. A test passes script steps to RunSetup and gives the
 * returned events to the filters below. The installation checks read the machine root instead, so
 * they belong after RunSetup has returned. Runs within one test share that root, so a second run
 * meets whatever the first one left.
 */
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>
#include <filesystem>

#include "engine/manifest.h"
#include "platform/files/machine.h"
#include "platform/shell/link_format.h"

namespace fs = std::filesystem;

namespace pg::e2e {

using pg::test::HostExists;
using pg::test::HostIsDir;
using pg::test::ReadHostFile;

SetupResult E2eTest::RunSetup(const std::vector<std::string>& script, View view,
                              const std::string& winver, const std::string& program) {
    SetupRun run;
    run.machineRoot = root();
    run.script = script;
    run.view = view;
    run.winver = winver;
    run.program = program;
    // The counter is raised before use, so a test's runs get run1, run2 and so on, and a later run
    // doesn't write over an earlier one's files.
    run.workDir = tmp() + "/run" + std::to_string(++runs_);
    fs::create_directories(run.workDir);
    SetupResult result = pg::e2e::Run(run);
    // A timeout is recorded without stopping here, so the caller still gets the result and its
    // events.
    EXPECT_FALSE(result.timedOut) << "the setup never ended\n" << result.output;
    return result;
}

void E2eTest::ExpectNothingInstalled(const std::string& target) {
    EXPECT_FALSE(HostExists(host(target))) << target;
    EXPECT_FALSE(HostExists(host(kGroupFolder)));
    // A size of -1 stands for no saved folder; checking the text alone couldn't tell that from an
    // empty one.
    EXPECT_EQ(ReadInstallDir().size, -1) << ReadInstallDir().text;
}

void E2eTest::ExpectInstalled(const std::string& target, const std::string& uninstallFile) {
    int files = 0, folders = 0;
    for (const auto& placed : TargetPlacements(target)) {
        std::string where = host(placed.machinePath);
        if (placed.directory) {
            EXPECT_TRUE(HostIsDir(where)) << placed.machinePath;
            ++folders;
        } else {
            // A missing file ends this whole check, though not the calling test; a missing folder
            // is only recorded.
            ASSERT_TRUE(HostExists(where)) << placed.machinePath;
            // Comparing inside EXPECT_TRUE keeps whole file contents out of the failure message.
            EXPECT_TRUE(ReadHostFile(where) == ReadHostFile(placed.sourceHost))
                << placed.machinePath << " differs from " << placed.sourceHost;
            ++files;
        }
    }
    // Without these totals, an empty or shortened placement list would pass the loop unnoticed.
    EXPECT_EQ(folders, 83);
    EXPECT_EQ(files, 3642);
    // The seven DLLs are the medium's, each registered; the runtime DLL is there, and the
    // fresh machine's own copy, being newer than the medium's, stays in place.
    EXPECT_EQ(SystemPlacements().size(), 8u);
    for (const auto& placed : SystemPlacements()) {
        if (placed.dll)
            EXPECT_TRUE(ReadHostFile(host(placed.machinePath)) == ReadHostFile(placed.sourceHost))
                << placed.machinePath;
        else
            EXPECT_TRUE(HostExists(host(placed.machinePath))) << placed.machinePath;
    }
    std::string machineHive = ReadHostFile(pg::machine::SystemHivePath());
    std::size_t servers = 0;
    // The leading backslash and closing bracket limit the count to key headers ending in this
    // name, leaving out its subkeys.
    for (std::size_t at = machineHive.find("\\InprocServer32]"); at != std::string::npos;
         at = machineHive.find("\\InprocServer32]", at + 1))
        ++servers;
    EXPECT_EQ(servers, 7u) << "registered DLLs";
    EXPECT_EQ(FontPlacements().size(), 9u);
    for (const auto& placed : FontPlacements())
        EXPECT_TRUE(ReadHostFile(host(placed.machinePath)) == ReadHostFile(placed.sourceHost))
            << placed.machinePath;

    for (const auto& link : Links(target)) {
        auto bytes = pg::shell::EncodeShellLink(link.targetPath);
        EXPECT_EQ(ReadHostFile(host(link.file)), std::string(bytes.begin(), bytes.end()))
            << link.file;
    }
    // Nothing else in the program group.
    EXPECT_EQ(ListTree(host(kGroupFolder)).size(), 3u);

    std::string written = ReadHostFile(host(target + "\\PG.UNI"));
    EXPECT_EQ(written.size(), uninstallFile.size());
    // On a mismatch only the first 600 characters are printed.
    EXPECT_TRUE(written == uninstallFile) << "PG.UNI differs; it begins:\n"
                                          << written.substr(0, 600);

    SavedFolder saved = ReadInstallDir();
    EXPECT_EQ(saved.text, target);
    // The size is the same whatever the length of target, so it is checked apart from the text.
    EXPECT_EQ(saved.size, 300);
    std::string userHive = ReadHostFile(pg::machine::UserHivePath());
    EXPECT_NE(userHive.find("[HKEY_CURRENT_USER\\Software\\Pelm\\Pageglow\\Startup]"),
              std::string::npos);
    EXPECT_NE(userHive.find("\"InstallDir\"=hex(1):"), std::string::npos) << userHive;
}

std::vector<Event> OfKind(const std::vector<Event>& events, const std::string& kind) {
    std::vector<Event> out;
    for (const auto& e : events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

std::vector<std::string> Opened(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : OfKind(events, "open"))
        if (!e.fields.empty()) out.push_back(e.fields[0]);
    return out;
}

std::vector<std::string> TextsOf(const std::vector<Event>& events, int templateId, int controlId) {
    std::vector<std::string> out;
    // Ids are compared as decimal text: 108 and 1010 match an event with fields "108", "1010",
    // "Beginning Install". The size test comes first so that the indexing stays in range.
    for (const auto& e : OfKind(events, "text"))
        if (e.fields.size() == 3 && e.fields[0] == std::to_string(templateId) &&
            e.fields[1] == std::to_string(controlId))
            out.push_back(e.fields[2]);
    return out;
}

std::string First(const std::vector<std::string>& texts) {
    return texts.empty() ? std::string() : texts.front();
}

std::string Last(const std::vector<std::string>& texts) {
    return texts.empty() ? std::string() : texts.back();
}

std::vector<std::string> Changes(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts)
        if (out.empty() || out.back() != t) out.push_back(t);
    return out;
}

bool Contains(const std::vector<Event>& events, const Event& wanted) {
    // The whole event must be equal, so one with an extra field doesn't match.
    return std::find(events.begin(), events.end(), wanted) != events.end();
}

void ExpectCleanExit(const SetupResult& result) {
    EXPECT_EQ(result.exitCode, 0) << result.output << "\n" << Describe(result.events);
    // Stops here when there are no events, since back() on an empty vector is undefined. Callers
    // that depend on success test the exit code again themselves.
    ASSERT_FALSE(result.events.empty()) << result.output;
    EXPECT_EQ(result.events.back(), (Event{"exit", {"0"}}));
}

std::vector<std::string> WaitThroughRun() {
    std::vector<std::string> steps;
    // With 1000 entries this waits on entries 400 and 800; with 400 or fewer it gives no steps.
    // Entries flagged ENTRY_SKIP are passed over without a substitute, which lengthens the wait
    // around them.
    for (int i = 400; i < g_manifestCount; i += 400) {
        const ManifestEntry& entry = g_manifest[i];
        if ((entry.flags & ENTRY_SKIP) == 0)
            steps.push_back(std::string("wait-text 1012 ") + entry.name);
    }
    return steps;
}

// Adds the outer quotes only; quotes and backslashes within text are left as they are.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace pg::e2e
