#include "platform/shell/link_format.h"

#include <cctype>

namespace pg::shell {
namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} in its on-disk byte order.
constexpr std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kHasLinkInfo = 0x00000002;
constexpr std::uint32_t kShowNormal = 1;  // the object's default show command

constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;  // no Unicode offsets
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x00000001;
constexpr std::uint32_t kVolumeIdHeaderSize = 0x10;
constexpr std::uint32_t kDriveUnknown = 0;
constexpr std::uint32_t kDriveFixed = 3;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

void PutZeros(std::vector<std::uint8_t>& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

// A string of the system code page with its terminating zero.
void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
           path[1] == ':';
}

void PutHeader(std::vector<std::uint8_t>& out, std::uint32_t linkFlags) {
    PutU32(out, kHeaderSize);
    out.insert(out.end(), std::begin(kLinkClsid), std::end(kLinkClsid));
    PutU32(out, linkFlags);
    PutU32(out, 0);     // FileAttributes
    PutZeros(out, 24);  // CreationTime, AccessTime, WriteTime
    PutU32(out, 0);     // FileSize
    PutU32(out, 0);     // IconIndex
    PutU32(out, kShowNormal);
    PutU16(out, 0);     // HotKey
    PutZeros(out, 10);  // Reserved1..3
}

// LinkInfo with a VolumeID (empty label) and the target as LocalBasePath; the common path
// suffix is empty, so the base path alone is the full target path.
void PutLinkInfo(std::vector<std::uint8_t>& out, std::string_view target) {
    const std::uint32_t volumeIdSize = kVolumeIdHeaderSize + 1;
    const std::uint32_t volumeIdOffset = kLinkInfoHeaderSize;
    const std::uint32_t basePathOffset = volumeIdOffset + volumeIdSize;
    const std::uint32_t suffixOffset =
        basePathOffset + static_cast<std::uint32_t>(target.size()) + 1;
    const std::uint32_t linkInfoSize = suffixOffset + 1;

    PutU32(out, linkInfoSize);
    PutU32(out, kLinkInfoHeaderSize);
    PutU32(out, kVolumeIdAndLocalBasePath);
    PutU32(out, volumeIdOffset);
    PutU32(out, basePathOffset);
    PutU32(out, 0);  // CommonNetworkRelativeLinkOffset: none
    PutU32(out, suffixOffset);

    PutU32(out, volumeIdSize);
    PutU32(out, HasDriveLetter(target) ? kDriveFixed : kDriveUnknown);
    PutU32(out, 0);                    // DriveSerialNumber
    PutU32(out, kVolumeIdHeaderSize);  // VolumeLabelOffset: the empty label that follows
    out.push_back(0);

    PutText(out, target);
    PutText(out, "");
}

}  // namespace

std::vector<std::uint8_t> EncodeShellLink(std::optional<std::string_view> targetPath) {
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + 64 + (targetPath ? targetPath->size() : 0));
    PutHeader(out, targetPath ? kHasLinkInfo : 0);
    if (targetPath) PutLinkInfo(out, *targetPath);
    PutU32(out, 0);  // TerminalBlock of the ExtraData section
    return out;
}

}  // namespace pg::shell
