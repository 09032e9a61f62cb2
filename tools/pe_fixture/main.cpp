// Writes a PE file with a chosen file version, for test fixtures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/version/pe_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pe_fixture OUTPUT MAJOR.MINOR[.BUILD[.REVISION]] [--pe32plus] "
                 "[--no-version]\n");
    return 2;
}

// "2.40" or "2.40.4275.1": up to four numbers of 0..65535.
bool ParseVersion(const char* text, std::uint32_t* ms, std::uint32_t* ls) {
    // Parts left out stay 0. "2.40.4275.1" gives ms 0x00020028 and ls 0x10B30001, two 16-bit
    // halves each, while "2.40" gives the same ms and ls 0.
    unsigned long parts[4] = {0, 0, 0, 0};
    int count = 0;
    const char* at = text;
    while (count < 4) {
        char* end = nullptr;
        // strtoul would accept leading blanks and a sign, so a digit is demanded first; this also
        // refuses an empty part, as in "2..4".
        if (*at < '0' || *at > '9') return false;
        parts[count++] = std::strtoul(at, &end, 10);
        // Each part has to fit its 16-bit half, or it would spill into its neighbour.
        if (parts[count - 1] > 0xFFFF) return false;
        if (*end == '\0') break;
        if (*end != '.') return false;
        at = end + 1;
    }
    if (count < 2) return false;
    *ms = static_cast<std::uint32_t>((parts[0] << 16) | parts[1]);
    *ls = static_cast<std::uint32_t>((parts[2] << 16) | parts[3]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    pg::version::PeImageOptions options;
    // The version is parsed before the switches, straight into the options that BuildPeImage
    // receives.
    if (!ParseVersion(argv[2], &options.fileVersionMS, &options.fileVersionLS)) return Usage();
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pe32plus") == 0) {
            options.pe32Plus = true;
        } else if (std::strcmp(argv[i], "--no-version") == 0) {
            options.withVersion = false;
        } else {
            return Usage();
        }
    }
    auto image = pg::version::BuildPeImage(options);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // Closing before the test flushes the buffer, so a failure at that point also shows in the
    // stream's state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "pe_fixture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
