// rc_gen OUT_DIR (and rc_gen_uninstall OUT_DIR, the same over the uninstaller's table)
// Writes the program's resource description (the table and version resource compiled into this tool
// from the wizard's templates and icons) as OUT_DIR/resources.rc and one OUT_DIR/icon_ID.ico per
// icon, for the Windows resource compiler. The script names the icons by their full paths.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rc_gen/rc_text.h"

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "rc_gen: %s\n", what.c_str());
    return 1;
}

// Writes the file only when its bytes change, so what is compiled from it is not rebuilt.
bool WriteIfChanged(const fs::path& path, const std::string& bytes) {
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::string current((std::istreambuf_iterator<char>(old)),
                            std::istreambuf_iterator<char>());
        if (current == bytes) return true;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rc_gen OUT_DIR\n");
        return 2;
    }
    std::error_code ec;
    const fs::path out = fs::absolute(argv[1], ec);
    fs::create_directories(out, ec);
    if (ec) return Fail("cannot create " + out.string() + ": " + ec.message());

    auto iconPath = [&](WORD id) {
        return (out / ("icon_" + std::to_string(id) + ".ico")).generic_string();
    };
    std::string error, fingerprints;
    for (int i = 0; i < g_resourceTable.iconCount; ++i) {
        std::vector<unsigned char> bytes;
        if (!pg::rc::IconFile(g_resourceTable.icons[i], bytes, error)) return Fail(error);
        const std::string path = iconPath(g_resourceTable.icons[i].id);
        if (!WriteIfChanged(path, std::string(bytes.begin(), bytes.end())))
            return Fail("cannot write " + path);
        // The build knows only the script: it changes whenever an icon's bytes do, so a changed
        // icon is compiled in again.
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
        char line[64];
        std::snprintf(line, sizeof line, "// icon %u: %016llx\n",
                      static_cast<unsigned>(g_resourceTable.icons[i].id),
                      static_cast<unsigned long long>(hash));
        fingerprints += line;
    }
    std::string script;
    if (!pg::rc::WriteScript(g_resourceTable, iconPath, script, error) ||
        !pg::rc::WriteVersionScript(g_versionInfo, script, error))
        return Fail(error);
    script += fingerprints;
    if (!WriteIfChanged(out / "resources.rc", script))
        return Fail("cannot write " + (out / "resources.rc").string());
    return 0;
}
