// Names as Windows has them. Code page 1252 is ISO 8859-1 but for 0x80-0x9F, where it has
// typographic signs; its five unassigned bytes map to the C1 controls of the same value, as
// Windows converts them.
#include "platform/files/names.h"

#include <array>
#include <cstdint>

#include "platform/win32/kernel32.h"

namespace pg::machine::names {
namespace {

// Indexed by the byte minus 0x80: 0x85 takes entry 5, U+2026. No value occurs twice, so AnsiOf can
// search the table backwards and find one answer.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

// The 1252 byte of a code point, 0 when it has none.
unsigned char AnsiOf(char32_t point) {
    // Outside 0x80-0x9F byte and code point are the same number. Within it the table decides:
    // U+0081 is there and gives 0x81, U+0080 is not and gives 0.
    if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) return static_cast<unsigned char>(point);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == point) return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

// Three bytes are enough, as CodePointOf gives nothing above U+2122. U+00E9 becomes C3 A9, and
// U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The next code point of UTF-8 text at i (advanced); U+FFFD for a broken sequence.
char32_t NextPoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    // How many bytes follow the lead; -1 is for a continuation byte (0x80-0xBF) standing where a
    // lead should. Leads above 0xF4 would pass U+10FFFF, the end of Unicode.
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || lead > 0xF4) return 0xFFFD;
    // The mask keeps the lead's own bits: 0x1F, 0x0F or 0x07. E2 82 AC runs through 0x2 and 0x82
    // to 0x20AC.
    char32_t point = lead & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        // The byte that breaks a sequence is not consumed and starts the next point: C3 41 gives
        // U+FFFD, then 'A'.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        point = (point << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return point;
}

unsigned char FoldAnsi(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // Capital and small letters lie 32 apart here too. 0xD7 is the multiplication sign and has no
    // small form; sharp s, 0xDF, lies past the range and stays.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A:  // S caron
        case 0x8C:  // OE
        case 0x8E:  // Z caron
            return static_cast<unsigned char>(c + 16);
        case 0x9F:  // Y diaeresis
            return 0xFF;
        default:
            return c;
    }
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// A name without its extension and the blanks before it: what tells a device.
std::string_view DeviceStem(std::string_view component) {
    // The first dot counts: "nul.tar.gz" gives "nul", and "AUX .txt" gives "AUX" once its blank is
    // dropped.
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    return stem;
}

}  // namespace

DWORD CheckComponent(std::string_view component) {
    for (char c : component) {
        // Where char is signed, a letter such as 0xE9 is negative and would pass for a control
        // character without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20) return ERROR_INVALID_NAME;
        switch (c) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '|':
            case '?':
            case '*':
                return ERROR_INVALID_NAME;
            default:
                break;
        }
    }
    return 0;
}

std::string_view Trimmed(std::string_view component) {
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        component.remove_suffix(1);
    }
    return component;
}

bool IsDeviceName(std::string_view component) {
    // Looked at in every component of every path: most stems are too long to be a device's.
    const std::string_view stem = DeviceStem(component);
    // The test also keeps the loop below within upper's four bytes, and makes sure that the three
    // compared are filled.
    if (stem.size() != 3 && stem.size() != 4) return false;
    char upper[4];
    for (std::size_t i = 0; i < stem.size(); ++i) upper[i] = UpperAscii(stem[i]);
    const std::string_view three(upper, 3);
    if (stem.size() == 3)
        return three == "CON" || three == "PRN" || three == "AUX" || three == "NUL";
    // COM0 is an ordinary name, and so is COM10, whose five characters were turned away above.
    return (three == "COM" || three == "LPT") && upper[3] >= '1' && upper[3] <= '9';
}

DWORD DeviceError(std::string_view component) {
    std::string upper;
    for (char c : DeviceStem(component)) upper += UpperAscii(c);
    return upper == "CON" ? DWORD{ERROR_INVALID_HANDLE} : DWORD{ERROR_ACCESS_DENIED};
}

std::string_view DeviceNameOf(std::string_view machinePath) {
    const std::size_t separator = machinePath.find_last_of("\\/");
    std::string_view last =
        separator == std::string_view::npos ? machinePath : machinePath.substr(separator + 1);
    // With no separator the drive is still in front, and CheckComponent would refuse its colon:
    // "C:nul" is looked at as "nul".
    if (separator == std::string_view::npos && last.size() >= 2 && last[1] == ':') {
        last.remove_prefix(2);  // "X:name"
    }
    if (last.empty() || CheckComponent(last) != 0 || !IsDeviceName(last)) return {};
    return DeviceStem(last);
}

std::string AnsiToHost(std::string_view ansi) {
    if (IsAscii(ansi)) return std::string(ansi);
    std::string out;
    out.reserve(ansi.size() * 2);
    for (char c : ansi) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
    return out;
}

std::string HostToAnsi(std::string_view host) {
    if (IsAscii(host)) return std::string(host);
    std::string out;
    for (std::size_t i = 0; i < host.size();) {
        // NextPoint moves i on by at least one byte, which ends the loop. U+FFFD is not in the
        // table, so a broken sequence comes back as 0 and is written as '?'.
        const unsigned char c = AnsiOf(NextPoint(host, i));
        out += c ? static_cast<char>(c) : '?';
    }
    return out;
}

// FoldAnsi works on 1252 bytes, so the conversion comes first: C3 89 becomes 0xC9, then 0xE9. The
// key stays in 1252 and is no host name.
std::string Folded(std::string_view hostName) {
    std::string out = HostToAnsi(hostName);
    for (char& c : out) c = static_cast<char>(FoldAnsi(static_cast<unsigned char>(c)));
    return out;
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace pg::machine::names
