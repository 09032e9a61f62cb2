// A small generator with a fixed algorithm (SplitMix64), so that the medium has the same bytes
// on every build and every standard library.
#pragma once

#include <cstdint>
#include <string_view>

namespace pg::medium {

class Prng {
  public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::uint32_t Range(std::uint32_t lo, std::uint32_t hi) {
        return lo + static_cast<std::uint32_t>(Next() % (std::uint64_t{hi} - lo + 1));
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

  private:
    std::uint64_t state_;
};

// FNV-1a of a text, mixed with the medium's fixed seed: each file's own stream.
inline std::uint64_t SeedFor(std::string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ull ^ 0x5047'6C6F'7731'3939ull;  // "PGlow199"
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace pg::medium
