// medium_gen --out DIR --fonts DIR --dll FILE (seven times) [--keep NAME]...
// Writes the sample PageGlow medium into DIR: first everything in DIR is removed except the
// root entries named by --keep (the installer), then every item of the layout is written. The
// bytes and the last-write times are the same on every run.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/medium_gen/content.h"
#include "tools/medium_gen/layout.h"
#include "tools/medium_gen/prng.h"

namespace fs = std::filesystem;
using namespace pg::medium;

namespace {

// 2000-03-15 12:00:00 UTC, the date of every file on the medium.
constexpr std::int64_t kMediumTime = 953121600;

bool SetTime(const fs::path& path) {
    struct timespec times[2];
    times[0].tv_sec = kMediumTime;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string Stem(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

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
        case Kind::Directory:
        case Kind::Copy:
            break;
    }
    return {};
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "medium_gen: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    Inputs inputs;
    std::set<std::string> keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--out")
            out = argv[i + 1];
        else if (arg == "--fonts")
            inputs.fontsDir = argv[i + 1];
        else if (arg == "--dll")
            inputs.dlls.push_back(argv[i + 1]);
        else if (arg == "--keep")
            keep.insert(argv[i + 1]);
        else
            return Fail("unknown argument " + arg);
    }
    if (out.empty() || inputs.fontsDir.empty() || inputs.dlls.size() != 7) {
        std::fprintf(stderr,
                     "usage: medium_gen --out DIR --fonts DIR --dll FILE x7 [--keep NAME]\n");
        return 2;
    }

    std::error_code ec;
    fs::create_directories(out, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(out, ec)) {
        if (keep.count(entry.path().filename().string())) continue;
        fs::remove_all(entry.path(), ec);
        if (ec) return Fail("cannot remove " + entry.path().string() + ": " + ec.message());
    }
    if (ec) return Fail("cannot empty " + out + ": " + ec.message());

    std::size_t files = 0, dirs = 0, total = 0, outside = 0;
    std::vector<fs::path> folders;
    for (const Item& item : Layout(inputs)) {
        const fs::path path = fs::path(out) / item.path;
        if (item.kind == Kind::Directory) {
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
            if (bytes.size() != item.size) return Fail("wrong size made for " + item.path);
            std::ofstream file(path, std::ios::binary);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!file.flush()) return Fail("cannot write " + path.string());
        }
        if (!SetTime(path)) return Fail("cannot date " + path.string());
        std::size_t size = static_cast<std::size_t>(fs::file_size(path));
        ++files;
        total += size;
        if (item.path.rfind("MoreTemplates/", 0) != 0) outside += size;
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) SetTime(*it);
    std::printf(
        "medium_gen: %zu directories, %zu files, %zu bytes (%zu outside MoreTemplates) in %s\n",
        dirs, files, total, outside, out.c_str());
    return 0;
}
