// File contents of realistic kinds, each exactly the size asked for.
#pragma once

#include <cstdint>
#include <string>

namespace pg::medium {

using Bytes = std::string;

Bytes MakeGif(std::uint64_t seed, std::size_t size);   // a decodable GIF89a
Bytes MakePng(std::uint64_t seed, std::size_t size);   // a decodable PNG (stored deflate)
Bytes MakeJpeg(std::uint64_t seed, std::size_t size);  // JFIF markers around a scan
Bytes MakeHtml(std::uint64_t seed, const std::string& title, std::size_t size);
Bytes MakeText(std::uint64_t seed, const std::string& title, std::size_t size);
Bytes MakeHelp(std::uint64_t seed, std::size_t size);  // WinHelp file header and body
Bytes MakeExe(std::uint64_t seed, std::size_t size);   // MZ stub and PE header

}  // namespace pg::medium
