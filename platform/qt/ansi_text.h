// The system's 8-bit ANSI texts (Windows-1252) to and from Qt's strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace pg::qtview {

QString FromAnsi(std::string_view text);
// Characters without an ANSI form become '?'.
std::string ToAnsi(const QString& text);

// A static control's text as shown: "&&" is one '&' and a single '&' marks a mnemonic.
QString WithoutMnemonics(const QString& text);

}  // namespace pg::qtview
