#include "wizard/folder_lines.h"

#include <cstring>

namespace {

constexpr char kEllipsis[] = "...";
constexpr int kEllipsisLength = 3;
constexpr int kTextSize = kPathSize + kEllipsisLength;

struct Measure {
    MeasureText measure;
    void* context;
    int operator()(const char* text, int length) const { return measure(text, length, context); }
};

// The length of the name at text, up to the next separator or the end.
int NameLength(const char* text) {
    int length = 0;
    while (text[length] != '\0' && !IsPathSeparator(text[length])) ++length;
    return length;
}

// Breaks text into lines of width pixels, keeping the first kFolderLines of them in out (when
// given); returns how many lines the whole text needs.
int Break(const char* text, int width, const Measure& measure, FolderLines* out) {
    const int n = static_cast<int>(std::strlen(text));
    int count = 0;
    for (int start = 0; start < n; ++count) {
        int end = start;
        while (end < n && measure(text + start, end - start + 1) <= width) ++end;
        int cut = n;
        if (end < n) {
            cut = start;
            for (int k = end - 1; k >= start && cut == start; --k)
                if (IsPathSeparator(text[k])) cut = k + 1;
            // A name that no line could hold is broken where the line is full anyway: it
            // starts on this line then, right after its separator.
            if (cut > start && measure(text + cut, NameLength(text + cut)) > width) cut = start;
            if (cut == start) cut = end > start ? end : start + 1;  // full, or one character
        }
        if (out && count < kFolderLines) {
            std::memcpy(out->line[count], text + start, static_cast<std::size_t>(cut - start));
            out->line[count][cut - start] = '\0';
        }
        start = cut;
    }
    if (out) out->count = count < kFolderLines ? count : kFolderLines;
    return count;
}

// The start of the folder (keep characters), "...", and the tail from 'tail' on.
void Shortened(const char* folder, int keep, const char* tail, char (&out)[kTextSize]) {
    std::memcpy(out, folder, static_cast<std::size_t>(keep));
    std::memcpy(out + keep, kEllipsis, kEllipsisLength);
    std::strcpy(out + keep + kEllipsisLength, tail);
}

// Where the last name starts, with the separator before it: the last separator that a name
// follows. Null when the folder has no such separator.
const char* LastNameWithSeparator(const char* folder) {
    const char* found = nullptr;
    for (const char* p = folder; *p != '\0'; ++p)
        if (IsPathSeparator(*p) && p[1] != '\0' && !IsPathSeparator(p[1])) found = p;
    return found;
}

}  // namespace

void LayOutFolder(const char* folder, int width, MeasureText measure, void* context,
                  FolderLines* out) {
    const Measure m{measure, context};
    out->count = 0;
    const std::size_t length = std::strlen(folder);
    if (length >= static_cast<std::size_t>(kPathSize)) return;
    if (Break(folder, width, m, out) <= kFolderLines) return;

    char text[kTextSize];
    const char* tail = LastNameWithSeparator(folder);
    if (tail != nullptr) {
        // The longest start that leaves the whole in the lines; more start never needs fewer
        // lines, so the search halves the range each time.
        int low = 0, high = static_cast<int>(tail - folder);
        Shortened(folder, 0, tail, text);
        if (Break(text, width, m, nullptr) <= kFolderLines) {
            while (low < high) {
                const int mid = (low + high + 1) / 2;
                Shortened(folder, mid, tail, text);
                if (Break(text, width, m, nullptr) <= kFolderLines)
                    low = mid;
                else
                    high = mid - 1;
            }
            Shortened(folder, low, tail, text);
            Break(text, width, m, out);
            return;
        }
    }
    // Not even the last name fits: the first lines, the last of them ending in "...".
    Break(folder, width, m, out);
    char* last = out->line[kFolderLines - 1];
    int kept = static_cast<int>(std::strlen(last));
    for (;;) {
        std::memcpy(text, last, static_cast<std::size_t>(kept));
        std::strcpy(text + kept, kEllipsis);
        if (kept == 0 || m(text, kept + kEllipsisLength) <= width) break;
        --kept;
    }
    std::strcpy(last, text);
}
