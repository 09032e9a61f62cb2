// Placeholder until the PE writer lands.
#include <fstream>

#include "platform/version/pe_writer.h"

namespace pg::version {

bool WritePeWithVersion(const std::string& hostPath, std::uint32_t, std::uint32_t) {
    std::ofstream out(hostPath, std::ios::binary);
    out << "MZ";
    return out.good();
}

}  // namespace pg::version
