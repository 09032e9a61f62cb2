#include "platform/ui/text_metrics.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32.h"

namespace pg::ui {
namespace {

// Widths close to MS Sans Serif 8 at 96 DPI, for a model without a view: narrow letters and
// punctuation 2 or 3 pixels, most others 5 to 7, the widest 9 to 11.
FontMetrics Standard() {
    FontMetrics m;
    for (int c = 0; c < 256; ++c) {
        int w = 5;
        if (std::isupper(c)) w = 7;
        if (std::strchr("iljI!|.,:;'", c) != nullptr && c != 0) w = 2;
        if (std::strchr("frt() \\/-[]", c) != nullptr && c != 0) w = 3;
        if (c == 'm' || c == 'M') w = 8;
        if (c == 'w') w = 9;
        if (c == 'W') w = 11;
        if (c < 32) w = 0;
        m.widths[static_cast<std::size_t>(c)] = w;
    }
    return m;
}

struct Table {
    std::mutex mutex;
    std::map<int, FontMetrics> fonts;
};

Table& T() {
    static Table* table = new Table;
    return *table;
}

const FontMetrics& Of(int stockFont) {
    static const FontMetrics standard = Standard();
    auto it = T().fonts.find(stockFont);
    return it == T().fonts.end() ? standard : it->second;
}

}  // namespace

void SetFontMetrics(int stockFont, const FontMetrics& metrics) {
    std::lock_guard guard(T().mutex);
    T().fonts[stockFont] = metrics;
}

namespace model {

int TextWidth(int stockFont, std::string_view text) {
    std::lock_guard guard(T().mutex);
    const FontMetrics& m = Of(stockFont);
    int width = 0;
    for (char c : text) width += m.widths[static_cast<unsigned char>(c)];
    return width;
}

int TextHeight(int stockFont) {
    std::lock_guard guard(T().mutex);
    return Of(stockFont).height;
}

}  // namespace model
}  // namespace pg::ui
