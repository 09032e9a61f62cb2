/*
 * Decodes compiled Windows resources into plain structures that tests can compare.
 * ReadResourceFile splits a resource file into data blocks keyed by type and name ordinals, and
 * the other public functions each decode one kind of block: a dialog, an icon group, an icon image
 * or a version block. All but the version code read through Reader, whose failure flag lets a run
 * of fields be read first and checked afterwards. Malformed input gives an empty result, except
 * that ReadGroupIcon keeps the entries read before the data ran out.
 */
#include "tests/resources/resource_file.h"

namespace pg::test {

namespace {

// A bounded little-endian reader: every read past the end marks the reader failed.
class Reader {
  public:
    // Keeps a reference to the bytes, so they must outlive the reader.
    Reader(const ResourceBytes& bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

    std::uint16_t Word() {
        if (!Have(2)) return 0;
        std::uint16_t v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::uint32_t Dword() {
        // The halves are read in two statements because operands of one expression have no fixed
        // order. Bytes 28 00 02 00 give 0x0028, then 0x0002, together 0x00020028.
        std::uint32_t lo = Word();
        return lo | (static_cast<std::uint32_t>(Word()) << 16);
    }
    std::int16_t Short() { return static_cast<std::int16_t>(Word()); }
    std::uint8_t Byte() {
        if (!Have(1)) return 0;
        return bytes_[at_++];
    }
    // A zero-terminated UTF-16 string, narrowed (a character past 0xFF fails the read).
    std::string Text() {
        std::string out;
        // Data that ends without a terminator also ends the loop, since a failed Word returns 0
        // and clears ok_.
        for (std::uint16_t c = Word(); ok_ && c != 0; c = Word()) {
            if (c > 0xFF) ok_ = false;
            out += static_cast<char>(c);
        }
        return out;
    }
    NameOrOrdinal Name() {
        NameOrOrdinal n;
        std::size_t start = at_;
        // 0xFFFF announces an ordinal in the next word. Any other word is already the first
        // character of a string, or its terminator, so the position goes back before the text is
        // read.
        if (Word() == 0xFFFF) {
            n.isOrdinal = true;
            n.ordinal = Word();
        } else {
            at_ = start;
            n.text = Text();
        }
        return n;
    }
    // Moves to the next multiple of 4 counted from base, which must not lie beyond the position:
    // 26 becomes 28. Running out of bytes here is no failure.
    void Align(std::size_t base = 0) {
        while ((at_ - base) % 4 != 0 && at_ < bytes_.size()) ++at_;
    }
    void Skip(std::size_t n) {
        if (Have(n)) at_ += n;
    }
    std::size_t at() const { return at_; }
    bool ok() const { return ok_; }

  private:
    // Failure is permanent: after one read too far, later reads return 0 and do not advance, even
    // if they would fit.
    bool Have(std::size_t n) {
        if (at_ + n > bytes_.size()) ok_ = false;
        return ok_;
    }
    const ResourceBytes& bytes_;
    std::size_t at_;
    bool ok_ = true;
};

}  // namespace

std::map<std::pair<std::uint16_t, std::uint16_t>, ResourceBytes> ReadResourceFile(
    const ResourceBytes& file) {
    std::map<std::pair<std::uint16_t, std::uint16_t>, ResourceBytes> out;
    std::size_t at = 0;
    // A record needs at least its two size fields; a shorter tail is ignored.
    while (at + 8 <= file.size()) {
        Reader r(file, at);
        const std::uint32_t dataSize = r.Dword();
        const std::uint32_t headerSize = r.Dword();
        NameOrOrdinal type = r.Name();
        NameOrOrdinal name = r.Name();
        // One bad record discards the whole result, so a caller never sees part of a damaged file.
        if (!r.ok() || headerSize < 8 || at + headerSize + dataSize > file.size()) return {};
        const std::size_t data = at + headerSize;
        // Records with a string for type or name are passed over, as is the 0/0 record that opens
        // a 32-bit resource file. If a key repeats, the last record wins.
        if (type.isOrdinal && name.isOrdinal && !(type.ordinal == 0 && name.ordinal == 0)) {
            out[{type.ordinal, name.ordinal}] =
                ResourceBytes(file.begin() + static_cast<std::ptrdiff_t>(data),
                              file.begin() + static_cast<std::ptrdiff_t>(data + dataSize));
        }
        at = data + dataSize;
        // Records start on 4-byte boundaries, and the padding is not counted in dataSize: an end
        // at 77 moves on to 80.
        at = (at + 3) & ~static_cast<std::size_t>(3);
    }
    return out;
}

std::optional<Dialog> ReadDialogEx(const ResourceBytes& data) {
    Reader r(data);
    // Version 1 and then 0xFFFF mark the extended template; the older form is not decoded.
    if (r.Word() != 1 || r.Word() != 0xFFFF) return std::nullopt;
    Dialog d;
    r.Dword();  // help id
    d.exStyle = r.Dword();
    d.style = r.Dword();
    const std::uint16_t count = r.Word();
    d.x = r.Short();
    d.y = r.Short();
    d.cx = r.Short();
    d.cy = r.Short();
    r.Name();  // menu
    r.Name();  // class
    d.caption = r.Text();
    // The font fields exist only with this style bit. Reading them without it would shift every
    // item.
    if (d.style & 0x40 /* DS_SETFONT */) {
        d.pointSize = r.Word();
        r.Word();  // weight
        r.Byte();  // italic
        r.Byte();  // character set
        d.font = r.Text();
    }
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        // Items start on a 4-byte boundary from the start of the template.
        r.Align();
        DialogItem item;
        r.Dword();  // help id
        item.exStyle = r.Dword();
        item.style = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Dword();
        item.windowClass = r.Name();
        item.title = r.Name();
        // The word is the size of the creation data, which follows it directly.
        r.Skip(r.Word());  // creation data
        d.items.push_back(item);
    }
    // A template cut short gives no dialog at all, rather than one with zeroed fields.
    if (!r.ok()) return std::nullopt;
    return d;
}

std::vector<GroupEntry> ReadGroupIcon(const ResourceBytes& data) {
    Reader r(data);
    std::vector<GroupEntry> out;
    if (r.Word() != 0 || r.Word() != 1) return out;
    const std::uint16_t count = r.Word();
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        GroupEntry e;
        e.width = r.Byte();
        e.height = r.Byte();
        r.Byte();  // colours
        r.Byte();
        r.Word();  // planes
        e.bitCount = r.Word();
        r.Dword();  // size
        e.iconId = r.Word();
        // Drops an entry that ran past the end, whose last fields would be zeros.
        if (r.ok()) out.push_back(e);
    }
    return out;
}

std::optional<IconPixels> ReadIconImage(const ResourceBytes& data) {
    Reader r(data);
    if (r.Dword() != 40) return std::nullopt;
    IconPixels p;
    p.width = static_cast<int>(r.Dword());
    // A 32 by 32 icon stores a height of 64.
    p.height = static_cast<int>(r.Dword()) / 2;  // the colour bits and the mask
    r.Word();
    // Only uncompressed 4-bit images are decoded; the palette and the nibble lookup below depend
    // on it.
    if (r.Word() != 4 || r.Dword() != 0 || p.width <= 0 || p.height <= 0) return std::nullopt;
    // Passes over the last five DWORDs of the 40-byte header.
    r.Skip(20);
    std::uint32_t palette[16];
    for (std::uint32_t& c : palette) {
        std::uint32_t b = r.Byte(), g = r.Byte(), red = r.Byte();
        r.Byte();
        // The file stores blue, green, red and a spare byte; the result has red in the low byte,
        // as COLORREF does.
        c = red | (g << 8) | (b << 16);
    }
    // Rows are padded to 32 bits. A width of 20 takes 80 colour bits, so 12 bytes, and 20 mask
    // bits, so 4 bytes.
    const std::size_t colourStride = ((p.width * 4 + 31) / 32) * 4;
    const std::size_t maskStride = ((p.width + 31) / 32) * 4;
    const std::size_t colourAt = r.at(), maskAt = colourAt + colourStride * p.height;
    // The pixel loop indexes the data directly, so both planes have to fit before it starts.
    if (!r.ok() || maskAt + maskStride * p.height > data.size()) return std::nullopt;
    for (int y = 0; y < p.height; ++y) {
        const std::size_t line = static_cast<std::size_t>(p.height - 1 - y);  // bottom-up
        for (int x = 0; x < p.width; ++x) {
            const unsigned char pair = data[colourAt + line * colourStride + x / 2];
            // The high nibble is the left pixel of a pair, and the mask's highest bit the leftmost
            // of eight.
            const int index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
            const bool clear = (data[maskAt + line * maskStride + x / 8] >> (7 - x % 8)) & 1;
            p.transparent.push_back(clear);
            p.colour.push_back(palette[index]);
        }
    }
    return p;
}

namespace {

// One node of a version block: wLength, wValueLength, wType, its key, then its value and its
// children, each on a 4-byte boundary from the block's start.
struct VersionNode {
    // Offsets from the start of the block, not of the node.
    std::size_t end = 0, value = 0, children = 0;
    std::uint16_t valueLength = 0, type = 0;
    std::string key;
};

bool ReadVersionNode(const ResourceBytes& b, std::size_t at, VersionNode* node) {
    auto word = [&](std::size_t i) { return static_cast<std::uint16_t>(b[i] | b[i + 1] << 8); };
    if (at + 6 > b.size()) return false;
    const std::size_t length = word(at);
    if (length < 6 || at + length > b.size()) return false;
    node->end = at + length;
    node->valueLength = word(at + 2);
    node->type = word(at + 4);
    // Callers reuse one node for all siblings, so the old key must go.
    node->key.clear();
    std::size_t i = at + 6;
    for (; i + 2 <= node->end && word(i) != 0; i += 2) node->key += static_cast<char>(word(i));
    // Steps over the terminator and rounds up: a 15-character key at offset 0 ends at 36, so its
    // value is at 40.
    node->value = (i + 2 + 3) / 4 * 4;
    // Text nodes (type 1) count their value in 16-bit characters, the others in bytes.
    const std::size_t valueBytes = node->type == 1 ? 2u * node->valueLength : node->valueLength;
    node->children = (node->value + valueBytes + 3) / 4 * 4;
    return node->value <= node->end;
}

}  // namespace

std::map<std::string, std::string> ReadVersionTexts(const ResourceBytes& block) {
    std::map<std::string, std::string> texts;
    VersionNode root, info, table, text;
    if (!ReadVersionNode(block, 0, &root)) return {};
    // A node's length leaves out the padding behind it, so the next sibling is at its end rounded
    // up to 4. The minimum length of 6 keeps the walk moving forward.
    for (std::size_t a = root.children; a < root.end; a = (info.end + 3) / 4 * 4) {
        if (!ReadVersionNode(block, a, &info)) return {};
        if (info.key != "StringFileInfo") continue;
        for (std::size_t t = info.children; t < info.end; t = (table.end + 3) / 4 * 4) {
            if (!ReadVersionNode(block, t, &table)) return {};
            for (std::size_t v = table.children; v < table.end; v = (text.end + 3) / 4 * 4) {
                if (!ReadVersionNode(block, v, &text) || text.type != 1) return {};
                std::string value;
                // Ends at the terminator or at the node's end, whichever comes first.
                for (std::size_t i = text.value;
                     i + 2 <= text.end && (block[i] | block[i + 1]) != 0; i += 2) {
                    value += static_cast<char>(block[i]);
                }
                // Keyed by table and name, as in "040904E4 FileVersion", so the same name in two
                // languages stays apart.
                texts[table.key + " " + text.key] = value;
            }
        }
    }
    return texts;
}

}  // namespace pg::test
