/*
 * Converts Windows-1252 bytes to UTF-16 and back, and strips mnemonic marks from control text.
 * Both conversions share one 32-entry table for 0x80..0x9F, since outside that range a byte and
 * its character have the same number.
 */
#include "platform/qt/ansi_text.h"

namespace pg::qtview {
namespace {

// Windows-1252 0x80..0x9F; 0 marks the five codes that have no character.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString FromAnsi(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        char16_t unit = byte;
        // The five codes without a character keep their own value: 0x81 becomes U+0081, while 0x80
        // becomes U+20AC.
        if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0) {
            unit = kHighControls[byte - 0x80];
        }
        out.append(QChar(unit));
    }
    return out;
}

std::string ToAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar qc : text) {
        char16_t unit = qc.unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // Stays '?' unless the table holds the unit: U+2019 sits at index 18 and gives 0x92. A
        // surrogate pair gives two '?', one per unit.
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (kHighControls[i] != 0 && kHighControls[i] == unit) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

QString WithoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') out.append(u'&');
            // Steps onto the character after the mark, so "&&" adds nothing more and a trailing
            // '&' vanishes.
            ++i;
            if (i < text.size() && text[i] != u'&') out.append(text[i]);
            continue;
        }
        out.append(text[i]);
    }
    return out;
}

}  // namespace pg::qtview
