/*
 * Finds a version block inside a PE image, and a value inside such a block, by following offsets
 * through a bounds-checked view of the caller's bytes. FindVersionResource goes from the DOS
 * header to the section table, maps the resource directory to a file offset, descends by type,
 * name and language, then maps the data the leaf points to. FindVersionValue needs the block alone
 * and steps from node to child by key. Both rely on ParseNode, which aligns offsets from the start
 * of the view, so a view must begin where its block begins.
 */
#include "platform/version/pe_reader.h"

namespace pg::version {
namespace {

constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::size_t kFixedInfoSize = 52;

// Little-endian reads that fail instead of reading outside the bytes.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Size() const { return size_; }

    // Written with a subtraction because offset + length could wrap around; the first test keeps
    // size_ - offset from going below zero.
    bool Fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    bool U16(std::uint64_t offset, std::uint16_t* v) const {
        if (!Fits(offset, 2)) return false;
        *v = static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
        return true;
    }
    bool U32(std::uint64_t offset, std::uint32_t* v) const {
        if (!Fits(offset, 4)) return false;
        *v = static_cast<std::uint32_t>(data_[offset]) |
             (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
             (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
             (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
        return true;
    }

  private:
    // Borrowed, not owned: the caller's buffer must outlive this view.
    const std::uint8_t* data_;
    std::size_t size_;
};

struct SectionTable {
    std::uint64_t offset = 0;
    std::uint16_t count = 0;
};

// The file offset of an RVA and how many bytes of the file back it from there.
bool MapRva(const Bytes& file, const SectionTable& sections, std::uint32_t rva,
            std::uint64_t* offset, std::uint64_t* available) {
    for (std::uint16_t i = 0; i < sections.count; ++i) {
        std::uint64_t header = sections.offset + 40ull * i;
        std::uint32_t virtualAddress = 0, rawSize = 0, rawPointer = 0;
        if (!file.U32(header + 12, &virtualAddress) || !file.U32(header + 16, &rawSize) ||
            !file.U32(header + 20, &rawPointer))
            return false;
        // The raw size decides, not the virtual size, since only raw bytes exist in the file. With
        // a section at RVA 0x1000 and raw pointer 0x200, RVA 0x1058 maps to 0x200 + 0x58 = 0x258.
        if (rva < virtualAddress || rva - virtualAddress >= rawSize) continue;
        std::uint64_t at = static_cast<std::uint64_t>(rawPointer) + (rva - virtualAddress);
        if (at >= file.Size()) return false;
        std::uint64_t inSection = rawSize - (rva - virtualAddress);
        // A section header may promise more bytes than the file holds, so the smaller of the two
        // counts is reported.
        std::uint64_t inFile = file.Size() - at;
        *offset = at;
        *available = inSection < inFile ? inSection : inFile;
        return true;
    }
    return false;
}

// One entry of a resource directory that lies at dirOffset within the resource bytes.
// wantId < 0 takes the first entry; otherwise the entry with that integer id, or, when
// fallbackFirst is set, the first entry if none has it.
bool PickEntry(const Bytes& rsrc, std::uint64_t dirOffset, long wantId, bool fallbackFirst,
               std::uint32_t* target) {
    std::uint16_t named = 0, ids = 0;
    if (!rsrc.U16(dirOffset + 12, &named) || !rsrc.U16(dirOffset + 14, &ids)) return false;
    std::uint32_t total = static_cast<std::uint32_t>(named) + ids;
    // This covers the whole entry array, which is why the reads in the loop can ignore their
    // results and the fallback can rely on a first entry.
    if (total == 0 || !rsrc.Fits(dirOffset + 16, 8ull * total)) return false;
    for (std::uint32_t i = 0; i < total; ++i) {
        std::uint32_t name = 0, data = 0;
        rsrc.U32(dirOffset + 16 + 8ull * i, &name);
        rsrc.U32(dirOffset + 20 + 8ull * i, &data);
        // A set high bit marks an entry named by a string, so it can't match an integer id.
        if (wantId < 0 ||
            ((name & 0x80000000u) == 0 && name == static_cast<std::uint32_t>(wantId))) {
            *target = data;
            return true;
        }
    }
    if (!fallbackFirst) return false;
    return rsrc.U32(dirOffset + 20, target);
}

// The high bit tells a subdirectory from a leaf, and the other 31 bits count from the start of the
// resource bytes: 0x80000018 is the directory at 24.
bool Subdirectory(std::uint32_t entry, std::uint64_t* offset) {
    if ((entry & 0x80000000u) == 0) return false;
    *offset = entry & 0x7FFFFFFFu;
    return true;
}

std::uint64_t Align4(std::uint64_t v) {
    return (v + 3) & ~std::uint64_t{3};
}

struct Node {
    // Offsets here count from the start of the block, not from the node.
    std::uint64_t end = 0;
    std::uint64_t keyOffset = 0;
    std::uint64_t keyChars = 0;
    std::uint16_t type = 0;
    std::uint64_t valueOffset = 0;
    std::uint64_t valueSize = 0;
    std::uint64_t childrenOffset = 0;
};

// A version node (wLength, wValueLength, wType, szKey, padding, value, padding, children)
// at 'start' that must end by 'limit'.
bool ParseNode(const Bytes& block, std::uint64_t start, std::uint64_t limit, Node* node) {
    std::uint16_t length = 0, valueLength = 0;
    if (!block.U16(start, &length) || !block.U16(start + 2, &valueLength) ||
        !block.U16(start + 4, &node->type))
        return false;
    // Six bytes hold the three header words. This minimum also guarantees that a walk over
    // siblings moves forward.
    if (length < 6 || start + length > limit || !block.Fits(start, length)) return false;
    node->end = start + length;
    node->keyOffset = start + 6;
    std::uint64_t at = node->keyOffset;
    for (;;) {
        std::uint16_t c = 0;
        if (at + 2 > node->end || !block.U16(at, &c)) return false;
        at += 2;
        if (c == 0) break;
    }
    // The terminator is part of the span but not of the count: "VS_VERSION_INFO" takes 32 bytes,
    // and 32 / 2 - 1 = 15.
    node->keyChars = (at - node->keyOffset) / 2 - 1;
    // For a root node with that key, the key ends at 38 and the value starts at 40; 52 bytes of
    // value then put the children at 92.
    node->valueOffset = Align4(at);
    // Text nodes give their value length in 16-bit characters, binary ones in bytes.
    node->valueSize = node->type == 1 ? 2ull * valueLength : valueLength;
    // A node without a value may end right after its key, before the padding. Without this clamp
    // the subtraction below would wrap.
    if (node->valueOffset > node->end) node->valueOffset = node->end;
    if (node->valueSize > node->end - node->valueOffset) return false;
    node->childrenOffset = Align4(node->valueOffset + node->valueSize);
    return true;
}

// Compares without regard to case, for ASCII letters only. ParseNode has already read these
// characters, so the result of U16 needs no check.
bool KeyIs(const Bytes& block, const Node& node, std::string_view name) {
    if (node.keyChars != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint16_t c = 0;
        block.U16(node.keyOffset + 2 * i, &c);
        auto fold = [](unsigned v) { return (v >= 'A' && v <= 'Z') ? v - 'A' + 'a' : v; };
        if (fold(c) != fold(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

}  // namespace

bool FindVersionResource(const std::uint8_t* data, std::size_t size, ByteRange* block) {
    Bytes file(data, size);
    std::uint16_t mz = 0;
    std::uint32_t peOffset = 0, signature = 0;
    if (!file.U16(0, &mz) || mz != 0x5A4D || !file.U32(0x3C, &peOffset) ||
        !file.U32(peOffset, &signature) || signature != 0x00004550u)
        return false;
    // Widened to 64 bits first, so a huge header offset fails the bounds check instead of wrapping
    // to a small one.
    std::uint64_t coff = static_cast<std::uint64_t>(peOffset) + 4;
    SectionTable sections;
    std::uint16_t optionalSize = 0, magic = 0;
    if (!file.U16(coff + 2, &sections.count) || !file.U16(coff + 16, &optionalSize)) return false;
    std::uint64_t optional = coff + 20;
    if (!file.U16(optional, &magic)) return false;
    std::uint64_t countField = 0, directories = 0;
    if (magic == 0x10B) {
        countField = 92, directories = 96;  // PE32
    } else if (magic == 0x20B) {
        countField = 108, directories = 112;  // PE32+
    } else {
        return false;
    }
    std::uint32_t directoryCount = 0, rsrcRva = 0, rsrcSize = 0;
    // Resources are the third directory, at index 2, hence 3 * 8 bytes of entries and an offset of
    // 16. A PE32 header must therefore be at least 96 + 24 = 120 bytes.
    if (optionalSize < directories + 3 * 8 || !file.U32(optional + countField, &directoryCount) ||
        directoryCount < 3 || !file.U32(optional + directories + 16, &rsrcRva) ||
        !file.U32(optional + directories + 20, &rsrcSize) || rsrcRva == 0 || rsrcSize == 0)
        return false;
    // The section table follows the optional header at its declared size, which may differ from
    // the usual one.
    sections.offset = optional + optionalSize;
    if (!file.Fits(sections.offset, 40ull * sections.count)) return false;

    std::uint64_t rsrcOffset = 0, rsrcAvailable = 0;
    if (!MapRva(file, sections, rsrcRva, &rsrcOffset, &rsrcAvailable)) return false;
    if (rsrcAvailable > rsrcSize) rsrcAvailable = rsrcSize;
    // Directory offsets count from the start of the resource bytes, so the view is rebased there.
    Bytes rsrc(data + rsrcOffset, static_cast<std::size_t>(rsrcAvailable));

    // Type RT_VERSION, then name (id 1 when there), then the first language.
    std::uint32_t entry = 0;
    std::uint64_t dir = 0;
    if (!PickEntry(rsrc, 0, kRtVersion, false, &entry) || !Subdirectory(entry, &dir)) return false;
    if (!PickEntry(rsrc, dir, 1, true, &entry) || !Subdirectory(entry, &dir)) return false;
    // The language level must lead to a data entry, so another subdirectory is refused.
    if (!PickEntry(rsrc, dir, -1, false, &entry) || (entry & 0x80000000u) != 0) return false;
    std::uint32_t dataRva = 0, dataSize = 0;
    if (!rsrc.U32(entry, &dataRva) || !rsrc.U32(entry + 4, &dataSize)) return false;

    std::uint64_t dataOffset = 0, dataAvailable = 0;
    // The data entry holds an RVA rather than an offset within the resources, so it goes through
    // the sections again. Data cut off by the file or the section fails here.
    if (!MapRva(file, sections, dataRva, &dataOffset, &dataAvailable) || dataSize > dataAvailable)
        return false;
    Bytes version(data + dataOffset, dataSize);
    Node root;
    if (!ParseNode(version, 0, dataSize, &root) || !KeyIs(version, root, "VS_VERSION_INFO"))
        return false;
    block->offset = static_cast<std::size_t>(dataOffset);
    // The block's own length is reported, which leaves out any bytes after it in the resource.
    block->size = static_cast<std::size_t>(root.end);
    return true;
}

bool FindVersionValue(const std::uint8_t* data, std::size_t size, std::string_view subBlock,
                      ByteRange* value) {
    Bytes block(data, size);
    Node node;
    if (!ParseNode(block, 0, size, &node)) return false;
    bool atRoot = true;
    while (!subBlock.empty()) {
        std::size_t slash = subBlock.find('\\');
        std::string_view name = subBlock.substr(0, slash);
        subBlock =
            slash == std::string_view::npos ? std::string_view() : subBlock.substr(slash + 1);
        // Empty parts are skipped, so "", "\" and "\\" all stay at the root, and the leading
        // backslash of "\VarFileInfo\Translation" costs nothing.
        if (name.empty()) continue;
        atRoot = false;
        bool found = false;
        std::uint64_t at = node.childrenOffset;
        while (at + 6 <= node.end) {
            Node child;
            // A malformed child ends the whole search, because its length is needed to find the
            // next sibling.
            if (!ParseNode(block, at, node.end, &child)) return false;
            if (KeyIs(block, child, name)) {
                // From here on the child's end bounds the search for the next name.
                node = child;
                found = true;
                break;
            }
            at = Align4(child.end);
        }
        if (!found) return false;
    }
    if (atRoot) {
        std::uint32_t signature = 0;
        // A longer value is accepted, but only the 52 bytes of the fixed info are reported.
        if (node.valueSize < kFixedInfoSize || !block.U32(node.valueOffset, &signature) ||
            signature != kFixedInfoSignature)
            return false;
        value->offset = static_cast<std::size_t>(node.valueOffset);
        value->size = kFixedInfoSize;
        return true;
    }
    if (node.type != 0 || node.valueSize == 0) return false;  // text values are not offered
    value->offset = static_cast<std::size_t>(node.valueOffset);
    value->size = static_cast<std::size_t>(node.valueSize);
    return true;
}

}  // namespace pg::version
