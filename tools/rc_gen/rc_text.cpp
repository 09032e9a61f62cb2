#include "tools/rc_gen/rc_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace pg::rc {

namespace {

// Every item of a template is a visible child window; the description leaves both implied.
constexpr DWORD kItemBase = 0x40000000 /* WS_CHILD */ | 0x10000000 /* WS_VISIBLE */;

const char* ClassName(WORD windowClass) {
    switch (windowClass) {
        case DLGCLASS_BUTTON:
            return "Button";
        case DLGCLASS_EDIT:
            return "Edit";
        case DLGCLASS_STATIC:
            return "Static";
        default:
            return nullptr;
    }
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// A string literal of the script. Quotes double, a backslash is escaped, and a line break or
// tab is written as its escape; any other control character has no form the compiler keeps.
bool Literal(const char* text, std::string& out) {
    out += '"';
    for (const char* p = text == nullptr ? "" : text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            out += "\"\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            return false;
        else
            out += static_cast<char>(c);
    }
    out += '"';
    return true;
}

void PutWord(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void PutDword(std::vector<unsigned char>& out, std::uint32_t value) {
    PutWord(out, value & 0xFFFF);
    PutWord(out, value >> 16);
}

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool WriteScript(const RESOURCE_TABLE& table, const std::function<std::string(WORD)>& iconFile,
                 std::string& script, std::string& error) {
    script = "// Written by rc_gen from the program's resource description. Do not edit.\n";
    script += "#pragma code_page(1252)\n\n";
    for (int i = 0; i < table.iconCount; ++i) {
        const ICONDEF& icon = table.icons[i];
        script += std::to_string(icon.id) + " ICON ";
        if (!Literal(iconFile(icon.id).c_str(), script)) {
            error = "icon " + std::to_string(icon.id) + ": file name cannot be written";
            return false;
        }
        script += "\n";
    }
    for (int d = 0; d < table.dialogCount; ++d) {
        const DLGTEMPLATEDEF& dialog = table.dialogs[d];
        const std::string where = "dialog " + std::to_string(dialog.id);
        script += "\n" + std::to_string(dialog.id) + " DIALOGEX " + std::to_string(dialog.x) +
                  ", " + std::to_string(dialog.y) + ", " + std::to_string(dialog.cx) + ", " +
                  std::to_string(dialog.cy) + "\n";
        script += "STYLE " + Hex(dialog.style) + "\n";
        if (dialog.exStyle != 0) script += "EXSTYLE " + Hex(dialog.exStyle) + "\n";
        if (dialog.caption != nullptr && dialog.caption[0] != '\0') {
            script += "CAPTION ";
            if (!Literal(dialog.caption, script)) {
                error = where + ": caption cannot be written";
                return false;
            }
            script += "\n";
        }
        if (dialog.fontName != nullptr) {
            script += "FONT " + std::to_string(dialog.pointSize) + ", ";
            if (!Literal(dialog.fontName, script)) {
                error = where + ": font name cannot be written";
                return false;
            }
            script += "\n";
        }
        script += "BEGIN\n";
        for (int k = 0; k < dialog.itemCount; ++k) {
            const DLGITEMDEF& item = dialog.items[k];
            const char* className = ClassName(item.windowClass);
            if (className == nullptr) {
                error = where + ", item " + std::to_string(k) + ": unknown class " +
                        Hex(item.windowClass);
                return false;
            }
            script += "    CONTROL ";
            const bool icon = item.windowClass == DLGCLASS_STATIC && (item.style & 0x1F) == 0x03;
            if (icon) {
                script += std::to_string(item.iconId);  // an ordinal: the icon's resource id
            } else if (!Literal(item.text, script)) {
                error = where + ", item " + std::to_string(k) + ": text cannot be written";
                return false;
            }
            // A static item without an id of its own is -1, as in any script.
            script += ", ";
            script += item.id == IDC_STATIC_ITEM ? "-1" : std::to_string(item.id);
            script += ", \"" + std::string(className) + "\", " + Hex(item.style | kItemBase) +
                      ", " + std::to_string(item.x) + ", " + std::to_string(item.y) + ", " +
                      std::to_string(item.cx) + ", " + std::to_string(item.cy) + "\n";
        }
        script += "END\n";
    }
    return true;
}

bool WriteVersionScript(const VERSIONDEF& version, std::string& script, std::string& error) {
    auto numbers = [](const WORD(&v)[4], const char* separator) {
        std::string text;
        for (int i = 0; i < 4; ++i) text += (i ? separator : "") + std::to_string(v[i]);
        return text;
    };
    std::string internalName = version.originalFilename ? version.originalFilename : "";
    internalName = internalName.substr(0, internalName.rfind('.'));
    const std::pair<const char*, std::string> texts[] = {
        {"CompanyName", version.companyName ? version.companyName : ""},
        {"FileDescription", version.fileDescription ? version.fileDescription : ""},
        {"FileVersion", numbers(version.fileVersion, ".")},
        {"InternalName", internalName},
        {"OriginalFilename", version.originalFilename ? version.originalFilename : ""},
        {"ProductName", version.productName ? version.productName : ""},
        {"ProductVersion", numbers(version.productVersion, ".")},
    };
    script += "\n1 VERSIONINFO\n";
    script += "FILEVERSION " + numbers(version.fileVersion, ",") + "\n";
    script += "PRODUCTVERSION " + numbers(version.productVersion, ",") + "\n";
    script += "FILEFLAGSMASK 0x3F\nFILEFLAGS 0x0\n";
    script += "FILEOS 0x40004\n";                 // VOS_NT_WINDOWS32
    script += "FILETYPE 0x1\nFILESUBTYPE 0x0\n";  // VFT_APP
    script += "BEGIN\n    BLOCK \"StringFileInfo\"\n    BEGIN\n        BLOCK \"040904E4\"\n";
    script += "        BEGIN\n";
    for (const auto& [name, text] : texts) {
        script += std::string("            VALUE \"") + name + "\", ";
        if (text.empty() || !Literal(text.c_str(), script)) {
            error = std::string("version: ") + name + " is empty or cannot be written";
            return false;
        }
        script += "\n";
    }
    script += "        END\n    END\n    BLOCK \"VarFileInfo\"\n    BEGIN\n";
    script += "        VALUE \"Translation\", 0x0409, 1252\n    END\nEND\n";
    return true;
}

bool IconFile(const ICONDEF& icon, std::vector<unsigned char>& bytes, std::string& error) {
    const std::string where = "icon " + std::to_string(icon.id);
    if (icon.width <= 0 || icon.width > 256 || icon.height <= 0 || icon.height > 256) {
        error = where + ": size out of range";
        return false;
    }
    const std::uint32_t w = static_cast<std::uint32_t>(icon.width);
    const std::uint32_t h = static_cast<std::uint32_t>(icon.height);
    const std::uint32_t colourStride = ((w * 4 + 31) / 32) * 4;
    const std::uint32_t maskStride = ((w + 31) / 32) * 4;
    const std::uint32_t imageSize = 40 + 16 * 4 + colourStride * h + maskStride * h;

    std::vector<unsigned char> colour(colourStride * h, 0), mask(maskStride * h, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        const char* row = icon.rows[y];
        if (row == nullptr || std::strlen(row) != w) {
            error = where + ": row " + std::to_string(y) + " is not " + std::to_string(w) + " wide";
            return false;
        }
        // Bitmap rows run bottom-up.
        const std::uint32_t line = h - 1 - y;
        for (std::uint32_t x = 0; x < w; ++x) {
            int index = 0;
            if (row[x] == '.') {
                mask[line * maskStride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            } else if ((index = Digit(row[x])) < 0) {
                error = where + ": row " + std::to_string(y) + " has '" + row[x] + "'";
                return false;
            }
            colour[line * colourStride + x / 2] |=
                static_cast<unsigned char>(x % 2 == 0 ? index << 4 : index);
        }
    }

    bytes.clear();
    // The directory of one image.
    PutWord(bytes, 0);
    PutWord(bytes, 1);  // an icon
    PutWord(bytes, 1);
    bytes.push_back(static_cast<unsigned char>(w & 0xFF));  // 0 stands for 256
    bytes.push_back(static_cast<unsigned char>(h & 0xFF));
    bytes.push_back(16);  // colours
    bytes.push_back(0);
    PutWord(bytes, 1);  // planes
    PutWord(bytes, 4);  // bits per pixel
    PutDword(bytes, imageSize);
    PutDword(bytes, 6 + 16);  // where the image starts
    // The image: a bitmap header whose height counts the colour bits and the mask.
    PutDword(bytes, 40);
    PutDword(bytes, w);
    PutDword(bytes, 2 * h);
    PutWord(bytes, 1);
    PutWord(bytes, 4);
    PutDword(bytes, 0);  // uncompressed
    PutDword(bytes, colourStride * h + maskStride * h);
    PutDword(bytes, 0);
    PutDword(bytes, 0);
    PutDword(bytes, 16);
    PutDword(bytes, 0);
    for (int i = 0; i < 16; ++i) {
        const COLORREF c = icon.palette[i];  // 0x00BBGGRR; a palette entry is blue, green, red
        bytes.push_back(static_cast<unsigned char>((c >> 16) & 0xFF));
        bytes.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), colour.begin(), colour.end());
    bytes.insert(bytes.end(), mask.begin(), mask.end());
    return true;
}

}  // namespace pg::rc
