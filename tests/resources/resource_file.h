// Reads a compiled resource file (.res, as the Windows resource compiler writes it): its
// resources by type and id, and the dialog and icon resources among them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pg::test {

using ResourceBytes = std::vector<unsigned char>;

// Resources with an ordinal type and id: (type, id) -> data. A resource named by a string is
// left out (the program has none). Empty when the file is not a resource file.
std::map<std::pair<std::uint16_t, std::uint16_t>, ResourceBytes> ReadResourceFile(
    const ResourceBytes& file);

// A title or a class of a dialog template: a string, or an ordinal (an icon id, a class atom).
struct NameOrOrdinal {
    bool isOrdinal = false;
    std::uint16_t ordinal = 0;
    std::string text;  // the UTF-16 text narrowed; every character of the program is ASCII
};

struct DialogItem {
    std::uint32_t exStyle = 0, style = 0, id = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal windowClass, title;
};

struct Dialog {
    std::uint32_t exStyle = 0, style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::uint16_t pointSize = 0;
    std::string font;
    std::vector<DialogItem> items;
};

// An extended dialog template; nothing when the bytes are not one.
std::optional<Dialog> ReadDialogEx(const ResourceBytes& data);

// The images a group icon names: (width, height, bit count, icon resource id) each.
struct GroupEntry {
    int width = 0, height = 0, bitCount = 0;
    std::uint16_t iconId = 0;
};
std::vector<GroupEntry> ReadGroupIcon(const ResourceBytes& data);

// A 4-bit icon image: per pixel, top row first, whether the mask leaves it transparent and
// otherwise its colour as 0x00BBGGRR. Nothing when the image is not a 4-bit bitmap.
struct IconPixels {
    int width = 0, height = 0;
    std::vector<bool> transparent;
    std::vector<std::uint32_t> colour;
};
std::optional<IconPixels> ReadIconImage(const ResourceBytes& data);

// The texts of a VS_VERSIONINFO block's StringFileInfo tables ("CompanyName" -> "Pelm", ...),
// each as "<table> <name>" ("040904E4 CompanyName"); empty when the block is malformed.
std::map<std::string, std::string> ReadVersionTexts(const ResourceBytes& block);

}  // namespace pg::test
