/*
 * Joins folder and name into a path and sets flag bits by exact, case-sensitive comparison; the
 * template rule reaches down a whole subtree, while the others look at a single path or at a
 * folder's direct entries.
 */
#include "tools/manifest_gen/flag_rules.h"

#include <string>

#include "engine/manifest.h"

namespace pg::manifest {

namespace {
bool InSubtree(std::string_view path, std::string_view top) {
    // The slash test keeps a sibling such as "/MoreTemplates2" out.
    return path == top || (path.size() > top.size() && path.substr(0, top.size()) == top &&
                           path[top.size()] == '/');
}
}  // namespace

std::uint32_t FlagsFor(std::string_view dir, std::string_view name, bool isDirectory) {
    const std::string path = std::string(dir) + "/" + std::string(name);
    std::uint32_t flags = isDirectory ? ENTRY_DIRECTORY : 0;
    if (InSubtree(path, "/MoreTemplates")) flags |= ENTRY_TEMPLATE;
    if (isDirectory) {
        if (path == "/Fonts" || path == "/System" || path == "/System/SR Dlls" ||
            path == "/System/SSR Dlls") {
            flags |= ENTRY_SKIP;
        }
        // Folders leave here, so none gets ENTRY_SYSTEM, ENTRY_FONT or ENTRY_DLL, which CheckTable
        // refuses on a directory.
        return flags;
    }
    if (dir == "/Fonts") flags |= ENTRY_FONT;
    if (dir == "/System") flags |= ENTRY_SYSTEM;
    if (dir == "/System/SSR Dlls") flags |= ENTRY_SYSTEM | ENTRY_NOJOURNAL | ENTRY_DLL;
    return flags;
}

}  // namespace pg::manifest
