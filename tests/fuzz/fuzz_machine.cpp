#include "tests/fuzz/fuzz_machine.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/files/machine.h"

namespace pg::fuzz {

const std::string& MachineRoot() {
    static const std::string root = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "pgsetup-fuzz-XXXXXX").string();
        std::string dir = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp/pgsetup-fuzz");
        std::string machine = dir + "/machine";
        pg::machine::UseRoot(machine);
        return machine;
    }();
    return root;
}

}  // namespace pg::fuzz
