/*
 * Turns an icon's rows of hex digits into an image by palette lookup, starting fully transparent
 * so that skipped pixels stay clear.
 */
#include "platform/qt/icon_art.h"

#include <cstring>

#include "platform/qt/look.h"

namespace pg::qtview {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

QImage IconImage(const ICONDEF& icon) {
    // Without a size or rows the result is a null QImage.
    if (icon.width <= 0 || icon.height <= 0 || icon.rows == nullptr) return {};
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < icon.height; ++y) {
        const char* row = icon.rows[y];
        if (row == nullptr) continue;
        const auto length = static_cast<int>(std::strlen(row));
        // A short row leaves its remaining pixels transparent; a long one is cut at the width.
        for (int x = 0; x < icon.width && x < length; ++x) {
            const int index = HexDigit(row[x]);
            if (index < 0 || icon.palette == nullptr) continue;
            // The index can reach 15, so the palette needs 16 entries.
            image.setPixelColor(x, y, FromColorRef(icon.palette[index]));
        }
    }
    return image;
}

}  // namespace pg::qtview
