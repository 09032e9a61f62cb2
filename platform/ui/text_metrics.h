// How wide text is in the fonts the model draws with, as GetTextExtentPoint32A reports it: a
// width per character (code page 1252) and a line height per stock font. A view sets the
// metrics of the fonts it draws with; without one, widths near those of MS Sans Serif 8.
#pragma once

#include <array>
#include <string_view>

namespace pg::ui {

struct FontMetrics {
    std::array<int, 256> widths{};
    int height = 13;
};

void SetFontMetrics(int stockFont, const FontMetrics& metrics);

namespace model {
int TextWidth(int stockFont, std::string_view text);
int TextHeight(int stockFont);
}  // namespace model

}  // namespace pg::ui
