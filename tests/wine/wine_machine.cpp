/*
 * Drives setup under Wine through shell scripts and turns what it leaves behind into values a test
 * can compare. RunOnWine writes the script file, builds one shell command and gathers its exit
 * code, logs and transcript; MakeWinePrefix can prepare the same run folder beforehand. The
 * registry readers both go through ReadValues, which parses two text forms into one list of raw
 * bytes, so callers need not know which form a file had. Paths and key names are matched without
 * regard to case.
 */
#include "tests/wine/wine_machine.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace pg::wine {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// above 127 may be. The length never changes, so a position found in the result also fits the
// original text.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every occurrence of from (in any case) replaced by to.
std::string ReplacedAnyCase(const std::string& text, const std::string& from,
                            const std::string& to) {
    // The search runs on lowered copies, but the output is cut from the original, so text outside
    // the matches keeps its case. from must not be empty, because the search advances by its
    // length.
    const std::string lowerText = Lower(text), lowerFrom = Lower(from);
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = lowerText.find(lowerFrom, at)) != std::string::npos;
         at = hit + from.size()) {
        out += text.substr(at, hit - at) + to;
    }
    return out + text.substr(at);
}

// The text between quotes at text[at] (at is the opening quote), its escapes undone; at moves
// past the closing quote.
std::string Unquoted(const std::string& text, std::size_t& at) {
    std::string out;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        char c = text[at];
        if (c == '\\' && at + 1 < text.size()) {
            const char next = text[++at];
            switch (next) {
                case '0':
                    c = '\0';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'x': {
                    // Takes at most four hex digits after the x and keeps the low byte: \x41 gives
                    // A. at is left on the last digit, since the loop's own ++at then steps to the
                    // next character.
                    std::size_t end = at + 1;
                    while (end < text.size() && end < at + 5 && std::isxdigit(text[end])) ++end;
                    c = static_cast<char>(
                        std::stoul(text.substr(at + 1, end - at - 1), nullptr, 16));
                    at = end - 1;
                    break;
                }
                default:
                    c = next;  // \\ and \"
            }
        }
        out += c;
    }
    ++at;
    return out;
}

// Turns the text after the equals sign into the value's bytes. Both quoted forms gain one
// terminating zero byte, so "ab" gives three bytes.
std::string DecodedData(const std::string& data) {
    std::size_t at = 0;
    if (!data.empty() && data[0] == '"') return Unquoted(data, at) + std::string(1, '\0');
    if (data.rfind("str(", 0) == 0) {
        at = data.find('"');
        return at == std::string::npos ? "" : Unquoted(data, at) + std::string(1, '\0');
    }
    if (data.rfind("dword:", 0) == 0) {
        const auto number = static_cast<std::uint32_t>(std::stoul(data.substr(6), nullptr, 16));
        std::string bytes(4, '\0');
        // Lowest byte first, as Windows stores the number: dword:00000102 gives the bytes 02 01 00
        // 00.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
        return bytes;
    }
    std::string bytes;
    // Drops everything up to the first colon, so hex: and hex(2): are read alike and the type is
    // not kept. For example, hex(2):41,00 gives the two bytes 41 00.
    std::istringstream hex(data.substr(data.find(':') + 1));
    for (std::string item; std::getline(hex, item, ',');) {
        // Strips whatever is not a hex digit, such as the indentation of a joined continuation
        // line. An item left empty adds no byte.
        item.erase(std::remove_if(item.begin(), item.end(),
                                  [](unsigned char c) { return !std::isxdigit(c); }),
                   item.end());
        if (!item.empty()) bytes += static_cast<char>(std::stoul(item, nullptr, 16));
    }
    return bytes;
}

// One parsed value: name is empty for a key's default value, and data holds decoded bytes, not the
// file's text.
struct Value {
    std::string key, name, data;
};

// Every value of a registry file, with the key it is under (without the root key's name).
std::vector<Value> ReadValues(const std::string& file) {
    std::istringstream lines(pg::test::ReadHostFile(file));
    const bool wineForm = lines.str().rfind("WINE REGISTRY", 0) == 0;
    std::vector<Value> values;
    std::string key;
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '[') {
            // Cuts at the last closing bracket, so anything after it on the line is ignored and a
            // bracket inside the key name survives.
            key = line.substr(1, line.rfind(']') - 1);
            // Wine's form doubles the backslashes in key names; halving them gives both forms the
            // same spelling. This comes before the root names are removed, as those are matched
            // with a single backslash.
            if (wineForm) key = ReplacedAnyCase(key, "\\\\", "\\");
            for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"}) {
                if (key.rfind(root, 0) == 0) key = key.substr(std::string(root).size());
            }
            continue;
        }
        // Only a quoted name or @ starts a value; header and other lines are passed over.
        if (line[0] != '"' && line[0] != '@') continue;
        // A value continued on the next lines (the hex form's trailing backslash).
        while (line.back() == '\\' && line.find("=hex") != std::string::npos) {
            std::string next;
            if (!std::getline(lines, next)) break;
            if (!next.empty() && next.back() == '\r') next.pop_back();
            // The trailing backslash goes before the next line is joined, so a long hex list ends
            // up as one line for DecodedData.
            line.pop_back();
            line += next;
        }
        std::size_t at = 0;
        std::string name;
        if (line[0] == '@') {
            at = 1;
        } else {
            name = Unquoted(line, at);
        }
        // at now stands just past the name, where the equals sign must follow; otherwise the line
        // is skipped.
        if (at >= line.size() || line[at] != '=') continue;
        values.push_back({key, name, DecodedData(line.substr(at + 1))});
    }
    return values;
}

}  // namespace

// The order matters: kCurrentWindows refers to index 3. An empty version makes RunOnWine leave
// PGSETUP_WINE_VERSION unset.
const WineSystem kWineSystems[4] = {
    {"Windows95", true, "win95", "win95", true},
    {"Windows98", true, "win98", "win98", true},
    {"WindowsNT4", true, "nt40", "nt4", false},
    {"Windows64bit", false, "", "win2000", false},
};

std::string MachineName(const ::testing::TestParamInfo<WineSystem>& machine) {
    return machine.param.name;
}

// A 64-bit Windows keeps the system files of 32-bit programs in syswow64, while system32 there
// holds the 64-bit ones.
std::string SystemFolderOnDisk(const WineSystem& system) {
    return system.win32 ? "windows/system32" : "windows/syswow64";
}

std::string ProgramGroupOnDisk(const std::string& prefix, const WineSystem& system) {
    const std::string programs = "/Microsoft/Windows/Start Menu/Programs/Pelm PageGlow";
    if (!system.nineX) return prefix + "/drive_c/ProgramData" + programs;
    std::string group;
    std::error_code ec;
    // Stops at the first user whose group exists. If none has it, the last candidate is returned
    // although it is absent, and with no user folder the result is empty, so callers still have to
    // check for existence.
    for (const auto& user : fs::directory_iterator(prefix + "/drive_c/users", ec)) {
        if (user.path().filename() == "Public") continue;
        group = user.path().string() + "/AppData/Roaming" + programs;
        if (fs::exists(group)) break;
    }
    return group;
}

std::string WindowsBuildDir() {
    const char* given = std::getenv("PGSETUP_WINDOWS_BUILD");
    // A variable set to nothing counts as unset.
    const std::string dir = given && *given ? given : PGSETUP_SOURCE_DIR "/build/windows";
    const bool complete = fs::exists(dir + "/medium/setup.exe") &&
                          fs::exists(dir + "/wine-tests/pgdrive.exe") &&
                          fs::exists(dir + "/wine-tests/pgwatch.dll");
    return complete ? dir : std::string();
}

WineRun RunOnWine(const std::string& runDir, const std::vector<std::string>& script,
                  const WineSystem& system, const std::string& program) {
    return RunOnWine(runDir, script, system.version, program, system.win32);
}

WineRun RunOnWine(const std::string& runDir, const std::vector<std::string>& script,
                  const std::string& version, const std::string& program, bool win32) {
    // Also creates runDir itself, which the script file and the log redirection need.
    fs::create_directories(runDir + "/io");
    std::string steps;
    for (const auto& step : script) steps += step + "\n";
    pg::test::WriteHostFile(runDir + "/script.txt", steps);
    // The settings are written before bash, so they apply to this one command and leave the test
    // process's environment alone. Paths are put in single quotes and so must not contain one.
    std::string command = win32 ? "PGSETUP_WINE_ARCH=win32 " : "";
    if (!version.empty()) command += "PGSETUP_WINE_VERSION=" + version + " ";
    if (!program.empty()) command += "PGSETUP_WINE_PROGRAM='" + program + "' ";
    command += "bash '" PGSETUP_SOURCE_DIR "/scripts/wine-setup.sh' '" + runDir + "' '" + runDir +
               "/script.txt' '" + WindowsBuildDir() + "' >'" + runDir + "/driver.log' 2>&1";
    const int status = std::system(command.c_str());
    WineRun run;
    // An exit status of 3 becomes 3; a shell that was killed or could not be started gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = pg::test::ReadHostFile(runDir + "/driver.log") +
                 pg::test::ReadHostFile(runDir + "/output.txt");
    run.events = pg::e2e::ParseTranscript(pg::test::ReadHostFile(runDir + "/io/transcript.txt"));
    return run;
}

// Must pick the same folder as the shell default in MakeWinePrefix, where an empty
// PGSETUP_WINE_DIR also falls back to build/wine.
std::string TemplatePrefix(bool win32) {
    const char* given = std::getenv("PGSETUP_WINE_DIR");
    return (given && *given ? std::string(given) : std::string(PGSETUP_SOURCE_DIR "/build/wine")) +
           (win32 ? "/template-win32" : "/template");
}

int MakeWinePrefix(const std::string& runDir, bool win32) {
    // Has to come first, because the shell opens prefix.log in this folder before bash starts.
    fs::create_directories(runDir);
    // Inside bash, $0 is the source folder and $1 is runDir; the single quotes keep the outer
    // shell from expanding them. The steps are chained with &&, so the first failure ends the work
    // and gives a nonzero result.
    const std::string command =
        std::string(win32 ? "PGSETUP_WINE_ARCH=win32 " : "") +
        "bash -c '. \"$0\"/scripts/wine/common.sh && "
        "work=${PGSETUP_WINE_DIR:-$0/build/wine} && mkdir -p \"$work\" && "
        "wine_template \"$work/$WINE_TEMPLATE\" && wine_own_folder \"$1\" && "
        "wine_own_folder \"$1/tmp\" && wine_prefix \"$work/$WINE_TEMPLATE\" \"$1/prefix\"' "
        "'" PGSETUP_SOURCE_DIR "' '" +
        runDir + "' >'" + runDir + "/prefix.log' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Normalised(const std::string& winePath) {
    std::string path = ReplacedAnyCase(winePath, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu",
                                       "C:\\WINDOWS\\All Users\\Start Menu");
    // The user's own Start menu (where Windows 95 and 98, which have no common one, keep the
    // group): C:\users\<name>\AppData\Roaming\Microsoft\Windows\Start Menu under Wine.
    const std::string userMenu = "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
    for (std::size_t at; (at = Lower(path).find("c:\\users\\")) != std::string::npos;) {
        const std::size_t name = path.find('\\', at + 9);
        if (name == std::string::npos ||
            Lower(path.substr(name, userMenu.size())) != Lower(userMenu))
            break;
        path = path.substr(0, at) + "C:\\WINDOWS\\Start Menu" + path.substr(name + userMenu.size());
    }
    path = ReplacedAnyCase(path, "C:\\windows\\system32", "C:\\WINDOWS\\SYSTEM");
    return ReplacedAnyCase(path, "C:\\windows\\", "C:\\WINDOWS\\");
}

// Reads the file anew on each call, so changes between runs are seen. Key and name are compared
// without case, as Windows does; the first match wins, and an empty name asks for the default
// value.
std::optional<std::string> RegistryValue(const std::string& file, const std::string& key,
                                         const std::string& name) {
    for (const Value& value : ReadValues(file)) {
        if (Lower(value.key) == Lower(key) && Lower(value.name) == Lower(name)) return value.data;
    }
    return std::nullopt;
}

std::vector<KeyDefault> KeysEndingIn(const std::string& file, const std::string& suffix) {
    std::vector<KeyDefault> keys;
    const std::string lowerSuffix = Lower(suffix);
    for (const Value& value : ReadValues(file)) {
        const std::string key = Lower(value.key);
        // Only default values count, so a key without one is not listed. The length test must
        // precede the subtraction, which would wrap around for a key shorter than the suffix.
        if (!value.name.empty() || key.size() < lowerSuffix.size() ||
            key.compare(key.size() - lowerSuffix.size(), lowerSuffix.size(), lowerSuffix) != 0) {
            continue;
        }
        std::string text = value.data;
        // Removes the terminator that DecodedData added, so the text compares with ordinary
        // strings.
        if (!text.empty() && text.back() == '\0') text.pop_back();
        keys.push_back({ReplacedAnyCase(value.key, "Wow6432Node\\", ""), text});
    }
    // Sorted after the renaming, so two lists can be compared whatever order their files had.
    std::sort(keys.begin(), keys.end(),
              [](const KeyDefault& a, const KeyDefault& b) { return a.key < b.key; });
    return keys;
}

void WineTest::SetUp() {
    E2eTest::SetUp();
    if (WindowsBuildDir().empty()) {
        // Returns from SetUp at once, leaving wine_ empty; GoogleTest then does not run the test
        // body.
        GTEST_SKIP() << "no Windows build: cmake --preset windows && cmake --build --preset "
                        "windows";
    }
    // Replaces the folder's whole mode with rwxr-xr-x, so that an account other than the test's
    // own can reach the folders below it.
    fs::permissions(tmp(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    wine_ = tmp() + "/wine";
}

}  // namespace pg::wine
