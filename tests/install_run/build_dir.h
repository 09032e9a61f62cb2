// The build folder, fixed when the tests are built (the medium and the tools live there).
#pragma once

#include <string>

namespace pg::test {

inline std::string ThisBuildDir() {
    return PG_INSTALL_RUN_BUILD_DIR;
}

}  // namespace pg::test
