// medium_gen --out DIR --fonts DIR --dll FILE (seven times) [--keep NAME]...
//            [--file ITEM=FILE]... [--time ITEM=SECONDS]...
// medium_gen --out DIR --tree TREE [--keep NAME]...
// Writes the sample PageGlow medium into DIR: first everything in DIR is removed except the
// root entries named by --keep (the installer), then every item of the layout is written. The
// bytes and the last-write times are the same on every run. --file puts a host file's bytes in
// place of a generated item (a real program for a platform that runs it); --time dates an item
// otherwise than the medium (seconds since 1970, UTC). ITEM is a path of the layout. With
// --tree, the medium is a product tree of one's own, copied as it is, in place of the sample.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/version/pe_writer.h"
#include "tools/medium_gen/content.h"
#include "tools/medium_gen/layout.h"
#include "tools/medium_gen/prng.h"
#include "tools/medium_gen/product_tree.h"

namespace fs = std::filesystem;
using namespace pg::medium;

namespace {

// 2000-03-15 12:00:00 UTC, the date of every file on the medium.
constexpr std::int64_t kMediumTime = 953121600;

// Sets both the access time (times[0]) and the last-write time (times[1]) to the same whole
// second, so no trace of the run's own clock stays on the file.
bool SetTime(const fs::path& path, std::int64_t when = kMediumTime) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// The folder part is cut first, so a dot in a folder name cannot be taken for the extension:
// "Backgrounds/Bark.jpg" becomes "Bark.jpg", then "Bark". Only the last dot counts, so "a.b.txt"
// gives "a.b".
std::string Stem(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The seed comes from the item's path alone, so adding or reordering other items leaves this one's
// bytes as they were, while renaming it changes them.
Bytes Generate(const Item& item) {
    std::uint64_t seed = SeedFor(item.path);
    switch (item.kind) {
        case Kind::Gif:
            return MakeGif(seed, item.size);
        case Kind::Png:
            return MakePng(seed, item.size);
        case Kind::Jpeg:
            return MakeJpeg(seed, item.size);
        case Kind::Html:
            return MakeHtml(seed, Stem(item.path), item.size);
        case Kind::Text:
            return MakeText(seed, Stem(item.path), item.size);
        case Kind::Help:
            return MakeHelp(seed, item.size);
        case Kind::Exe:
            return MakeExe(seed, item.size);
        case Kind::Library: {
            pg::version::PeImageOptions options;
            options.fileVersionMS = 0x00010000u;  // 1.0.0.0
            const std::vector<std::uint8_t> image = pg::version::BuildPeImage(options);
            Bytes bytes(image.begin(), image.end());
            // Pads with zero bytes up to the layout's size. An image already longer is left as it
            // is, and the size check in main then stops the run.
            if (bytes.size() < item.size) bytes.resize(item.size, '\0');
            return bytes;
        }
        // These two have no bytes to generate; main handles them before it would call here.
        case Kind::Directory:
        case Kind::Copy:
            break;
    }
    return {};
}

// Returns the exit code 1 so that a caller can report and leave in one statement; a wrong command
// line exits with 2 instead.
int Fail(const std::string& what) {
    std::fprintf(stderr, "medium_gen: %s\n", what.c_str());
    return 1;
}

// "ITEM=VALUE" split at its first '='; false when there is none or either side is empty.
bool SplitAssignment(const std::string& arg, std::string& item, std::string& value) {
    // Only the first '=' splits, so a host path may hold more of them: "a.gif=/tmp/x=y" gives
    // "a.gif" and "/tmp/x=y".
    std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) return false;
    item = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

}  // namespace

// Works in a fixed order: read the options, empty the target, then either copy a product tree and
// stop, or adjust the layout and write it item by item.
int main(int argc, char** argv) {
    std::string out, tree;
    Inputs inputs;
    std::set<std::string> keep;
    std::map<std::string, std::string> files;
    std::map<std::string, std::int64_t> times;
    // Options come in pairs, a name and its value. A repeated --out, --fonts or --tree replaces
    // the earlier value, while --dll and --keep add up; the order of the --dll options matters,
    // since Layout takes them in the order of kDllNames.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--out")
            out = argv[i + 1];
        else if (arg == "--fonts")
            inputs.fontsDir = argv[i + 1];
        else if (arg == "--dll")
            inputs.dlls.push_back(argv[i + 1]);
        else if (arg == "--tree")
            tree = argv[i + 1];
        else if (arg == "--keep")
            keep.insert(argv[i + 1]);
        else if (arg == "--file" || arg == "--time") {
            std::string item, value;
            if (!SplitAssignment(argv[i + 1], item, value))
                return Fail(arg + " wants ITEM=VALUE, not " + argv[i + 1]);
            if (arg == "--file") {
                files[item] = value;
            } else {
                char* end = nullptr;
                long long seconds = std::strtoll(value.c_str(), &end, 10);
                // Refuses a value with no digits ("abc"), one with something after them ("12x")
                // and a negative one.
                if (end == value.c_str() || *end != '\0' || seconds < 0)
                    return Fail("--time wants seconds since 1970, not " + value);
                times[item] = seconds;
            }
        } else
            return Fail("unknown argument " + arg);
    }
    const bool sample = tree.empty();
    // The two modes exclude each other: the sample needs the fonts and exactly seven DLLs, and a
    // tree refuses each option that only makes sense for the sample. --keep is valid in both.
    if (out.empty() || (sample ? inputs.fontsDir.empty() || inputs.dlls.size() != 7
                               : !inputs.fontsDir.empty() || !inputs.dlls.empty() ||
                                     !files.empty() || !times.empty())) {
        std::fprintf(stderr,
                     "usage: medium_gen --out DIR --fonts DIR --dll FILE x7 [--keep NAME] "
                     "[--file ITEM=FILE] [--time ITEM=SECONDS]\n"
                     "       medium_gen --out DIR --tree TREE [--keep NAME]\n");
        return 2;
    }

    std::error_code ec;
    fs::create_directories(out, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(out, ec)) {
        // Only names directly under the target are compared, so a kept folder keeps all it holds.
        if (keep.count(entry.path().filename().string())) continue;
        fs::remove_all(entry.path(), ec);
        if (ec) return Fail("cannot remove " + entry.path().string() + ": " + ec.message());
    }
    // Catches a target that could not be created or opened: the iterator then starts at its end
    // with ec set, and the loop above never runs.
    if (ec) return Fail("cannot empty " + out + ": " + ec.message());

    if (!sample) {
        TreeCounts counts;
        // The kept names serve a second time here, as the names the tree's root may not use.
        if (auto problem = CopyProductTree(tree, out, keep, counts)) return Fail(*problem);
        std::printf("medium_gen: %zu directories, %zu files, %zu bytes from %s in %s\n",
                    counts.dirs, counts.files, counts.bytes, tree.c_str(), out.c_str());
        return 0;
    }

    std::vector<Item> layout = Layout(inputs);
    for (Item& item : layout) {
        auto file = files.find(item.path);
        if (file == files.end()) continue;
        if (item.kind == Kind::Directory) return Fail("--file names a folder: " + item.path);
        // From here on the item is copied like any other host file, so the layout's size no longer
        // binds it.
        item.kind = Kind::Copy;
        item.source = file->second;
        // Matched entries are taken out, so whatever remains after the loop names no item and is
        // reported.
        files.erase(file);
    }
    if (!files.empty()) return Fail("--file names no item of the medium: " + files.begin()->first);
    for (const auto& [path, when] : times) {
        bool found = false;
        for (const Item& item : layout) found = found || item.path == path;
        if (!found) return Fail("--time names no item of the medium: " + path);
    }

    std::size_t fileCount = 0, dirs = 0, total = 0, outside = 0;
    std::vector<fs::path> folders;
    for (const Item& item : layout) {
        const fs::path path = fs::path(out) / item.path;
        if (item.kind == Kind::Directory) {
            // create_directory returns false without an error when the folder already exists, so a
            // kept entry of the same name stops the run too. One level is enough, since the layout
            // lists each parent first.
            if (!fs::create_directory(path, ec) || ec)
                return Fail("cannot create " + path.string());
            folders.push_back(path);
            ++dirs;
            continue;
        }
        if (item.kind == Kind::Copy) {
            if (!fs::copy_file(item.source, path, ec) || ec)
                return Fail("cannot copy " + item.source + ": " + ec.message());
        } else {
            Bytes bytes = Generate(item);
            // Holds every generator to the exact size the layout asks for, neither shorter nor
            // longer.
            if (bytes.size() != item.size) return Fail("wrong size made for " + item.path);
            std::ofstream file(path, std::ios::binary);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Flushing here brings a write error to light, which the destructor would swallow. The
            // stream closes at the end of this block, before the file is dated.
            if (!file.flush()) return Fail("cannot write " + path.string());
        }
        auto when = times.find(item.path);
        // Must follow the writing, which sets the last-write time to now.
        if (!SetTime(path, when == times.end() ? kMediumTime : when->second))
            return Fail("cannot date " + path.string());
        // Measured on disk because a copy's size in the layout is 0 or that of the item it
        // replaced.
        std::size_t size = static_cast<std::size_t>(fs::file_size(path));
        ++fileCount;
        total += size;
        // rfind with position 0 is a test for a prefix: it gives 0 only when the path starts with
        // "MoreTemplates/".
        if (item.path.rfind("MoreTemplates/", 0) != 0) outside += size;
    }
    // Folders are dated last, because creating an entry in a folder renews that folder's
    // last-write time.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) SetTime(*it);
    std::printf(
        "medium_gen: %zu directories, %zu files, %zu bytes (%zu outside MoreTemplates) in %s\n",
        dirs, fileCount, total, outside, out.c_str());
    return 0;
}
