// The order of names within one folder: bytes compared after folding a-z to A-Z.
#pragma once

#include <string_view>

namespace pg::manifest {

// Negative, zero or positive as a sorts before, with or after b. A name that is a prefix of
// another comes first.
int CompareNames(std::string_view a, std::string_view b);

}  // namespace pg::manifest
