// The lines of a static control's text as word-breaking text drawing makes them.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace pg::qtview {

// Breaks at line breaks ("\n", "\r\n") and, where a line would pass 'width' pixels as
// 'measure' gives them, at the last blank that fits (the blanks there are dropped); a word
// longer than a whole line is broken where the line is full. Nothing else is a place to break:
// a path such as "C:\Program Files\..." breaks at its blank or where the line is full, never
// after a ':' or a '\'.
std::vector<QString> BreakLines(const QString& text, int width,
                                const std::function<int(const QString&)>& measure);

}  // namespace pg::qtview
