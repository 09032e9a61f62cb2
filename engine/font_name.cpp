// Reads just enough of a TrueType file for its full name: the table directory, then the name
// table, through the file calls, every offset checked against what was read.
#include "engine/font_name.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

namespace {

constexpr std::uint16_t kFullNameId = 4;
constexpr std::uint16_t kWindowsPlatform = 3;
constexpr std::uint16_t kMacintoshPlatform = 1;
constexpr std::uint16_t kEnglishUs = 0x0409;
// Name tables are a few kilobytes; a larger one is no font this installer ships.
constexpr DWORD kMaxNameTable = 256 * 1024;
constexpr DWORD kMaxTables = 256;

std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(U16(p)) << 16 | U16(p + 2);
}

// Reads exactly size bytes at offset; false on a short read or a failed seek.
bool ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD size) {
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) ==
        INVALID_SET_FILE_POINTER) {
        return false;
    }
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

// The name table's offset and length from the table directory.
bool FindNameTable(HANDLE file, DWORD fileSize, DWORD* offset, DWORD* length) {
    unsigned char header[12];
    if (!ReadAt(file, 0, header, sizeof header)) return false;
    const std::uint32_t version = U32(header);
    if (version != 0x00010000u && version != 0x74727565u /* 'true' */) return false;
    const DWORD tables = U16(header + 4);
    if (tables > kMaxTables) return false;
    for (DWORD i = 0; i < tables; ++i) {
        unsigned char record[16];
        if (!ReadAt(file, 12 + 16 * i, record, sizeof record)) return false;
        if (std::memcmp(record, "name", 4) != 0) continue;
        *offset = U32(record + 8);
        *length = U32(record + 12);
        return *length >= 6 && *length <= kMaxNameTable && *offset <= fileSize &&
               *length <= fileSize - *offset;
    }
    return false;
}

// How well a name record serves: 0 not at all, higher is better.
int Rank(std::uint16_t platform, std::uint16_t encoding, std::uint16_t language) {
    if (platform == kWindowsPlatform && (encoding == 1 || encoding == 0)) {
        return language == kEnglishUs ? 3 : 2;
    }
    if (platform == kMacintoshPlatform && encoding == 0 && language == 0) return 1;
    return 0;
}

// The chosen record's text as ANSI: UTF-16 big-endian for Windows records, bytes for Macintosh.
bool CopyName(const unsigned char* text, std::size_t length, bool wide, char* out,
              std::size_t size) {
    std::size_t n = 0;
    const std::size_t step = wide ? 2 : 1;
    for (std::size_t at = 0; at + step <= length; at += step) {
        unsigned code = wide ? U16(text + at) : text[at];
        if (code == 0) break;
        // Code page 1252 agrees with Unicode below 0x80 and from 0xA0 to 0xFF; Macintosh Roman
        // only below 0x80.
        const bool same = code < 0x80 || (wide && code >= 0xA0 && code < 0x100);
        if (!same) code = '?';
        if (n + 1 >= size) return false;
        out[n++] = static_cast<char>(code);
    }
    out[n] = '\0';
    return n != 0;
}

bool FullNameFromTable(const unsigned char* table, DWORD length, char* out, std::size_t size) {
    const std::size_t count = U16(table + 2);
    const std::size_t strings = U16(table + 4);
    if (6 + 12 * count > length || strings > length) return false;
    int bestRank = 0;
    const unsigned char* best = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* record = table + 6 + 12 * i;
        if (U16(record + 6) != kFullNameId) continue;
        const int rank = Rank(U16(record), U16(record + 2), U16(record + 4));
        const std::size_t start = strings + U16(record + 10);
        if (rank > bestRank && start + U16(record + 8) <= length) {
            bestRank = rank;
            best = record;
        }
    }
    if (best == nullptr) return false;
    return CopyName(table + strings + U16(best + 10), U16(best + 8), U16(best) == kWindowsPlatform,
                    out, size);
}

}  // namespace

bool ReadFontFullName(const char* path, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool named = false;
    DWORD offset = 0, length = 0;
    const DWORD fileSize = GetFileSize(file, nullptr);
    if (fileSize != INVALID_FILE_SIZE && FindNameTable(file, fileSize, &offset, &length)) {
        auto* table = static_cast<unsigned char*>(std::malloc(length));
        if (table != nullptr) {
            named =
                ReadAt(file, offset, table, length) && FullNameFromTable(table, length, out, size);
            std::free(table);
        }
    }
    CloseHandle(file);
    if (!named) out[0] = '\0';
    return named;
}
