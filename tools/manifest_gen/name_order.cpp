/*
 * Compares names as unsigned bytes, so that bytes from 0x80 up sort after ASCII, "_" (0x5F) sorts
 * after "a" (folded to 0x41), and "readme" equals "README".
 */
#include "tools/manifest_gen/name_order.h"

#include <algorithm>

namespace pg::manifest {

namespace {
unsigned char Fold(char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}
}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = int{Fold(a[i])} - int{Fold(b[i])};
        if (d != 0) return d;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace pg::manifest
