/*
 * Builds a minimal PE DLL image in memory, from the inside out, and can save it to disk.
 * VersionBlock makes the version data, ResourceSection puts a one-branch resource tree in front of
 * it, and BuildPeImage adds the headers, which need the section's size and so come after it.
 * WritePeWithVersion writes the result to a file. The offsets in the tree and headers are fixed
 * numbers that depend on the exact order and width of the writes, so adding or removing a field
 * means recalculating them.
 */
#include "platform/version/pe_writer.h"

#include <fstream>
#include <string_view>

namespace pg::version {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
// The single section sits at this RVA; the directory entry, the section header and the data entry
// must agree on it.
constexpr std::uint32_t kRsrcRva = 0x1000;

class Out {
  public:
    std::vector<std::uint8_t> bytes;

    std::size_t Size() const { return bytes.size(); }
    void U8(std::uint8_t v) { bytes.push_back(v); }
    // Takes 32 bits but keeps only the low 16.
    void U16(std::uint32_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    // Grows only: if the buffer is already longer, nothing changes, and whatever follows lands
    // beyond the intended offset.
    void PadTo(std::size_t size) {
        while (bytes.size() < size) U8(0);
    }
    // Counts from the start of this buffer, so a version block needs an Out of its own for its
    // padding to come out right.
    void Align(std::size_t alignment) {
        PadTo((bytes.size() + alignment - 1) / alignment * alignment);
    }
    void WideKey(std::string_view key) {
        // Each byte becomes one 16-bit character, which suits ASCII keys. The cast stops a byte
        // above 0x7F from being sign-extended.
        for (char c : key) U16(static_cast<unsigned char>(c));
        U16(0);
    }
    // Both bytes must have been written already; the buffer isn't extended.
    void PatchU16(std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
};

// Multiples, zero included, stay as they are: 248 becomes 512 with an alignment of 0x200, while
// 512 stays 512.
std::uint32_t AlignUp(std::uint32_t v, std::uint32_t alignment) {
    return (v + alignment - 1) / alignment * alignment;
}

// VS_VERSIONINFO { VS_FIXEDFILEINFO; VarFileInfo { Var "Translation" = 0x0409, 1252 } }.
std::vector<std::uint8_t> VersionBlock(std::uint32_t ms, std::uint32_t ls) {
    Out v;
    // A node's length covers its children, so it is known only once they have been written.
    v.U16(0);   // wLength, patched below
    v.U16(52);  // wValueLength: the fixed info
    v.U16(0);   // binary
    v.WideKey("VS_VERSION_INFO");
    v.Align(4);
    v.U32(0xFEEF04BDu);  // dwSignature
    v.U32(0x00010000u);  // dwStrucVersion
    v.U32(ms);
    v.U32(ls);
    v.U32(ms);  // product version
    v.U32(ls);
    v.U32(0x3F);         // dwFileFlagsMask
    v.U32(0);            // dwFileFlags
    v.U32(0x00040004u);  // VOS_NT_WINDOWS32
    v.U32(2);            // VFT_DLL
    v.U32(0);
    v.U32(0);
    v.U32(0);
    v.Align(4);
    // Starts at 92: 40 bytes of header, key and padding, then 52 of fixed info.
    std::size_t varFileInfo = v.Size();
    v.U16(0);
    v.U16(0);
    v.U16(1);
    v.WideKey("VarFileInfo");
    v.Align(4);
    std::size_t var = v.Size();
    v.U16(0);
    // Four bytes of binary value: the language and code page words below.
    v.U16(4);
    v.U16(0);
    v.WideKey("Translation");
    v.Align(4);
    v.U16(0x0409);
    v.U16(1252);
    // All three nodes end at the same place, 160, so the lengths come to 160 - 124 = 36, 160 - 92
    // = 68 and 160.
    v.PatchU16(var, static_cast<std::uint32_t>(v.Size() - var));
    v.PatchU16(varFileInfo, static_cast<std::uint32_t>(v.Size() - varFileInfo));
    v.PatchU16(0, static_cast<std::uint32_t>(v.Size()));
    return v.bytes;
}

// The resource tree: type -> name -> language -> data entry, then the data itself.
std::vector<std::uint8_t> ResourceSection(const PeImageOptions& options) {
    Out r;
    // Writes one directory with a single entry: 16 bytes of header and 8 of entry, 24 in all. The
    // three directories thus lie at 0, 24 and 48, and the data entry at 72. A target with the high
    // bit set is another directory.
    auto directory = [&r](std::uint32_t id, std::uint32_t target) {
        r.U32(0);  // Characteristics
        r.U32(0);  // TimeDateStamp
        r.U16(0);  // MajorVersion
        r.U16(0);  // MinorVersion
        r.U16(0);  // named entries
        r.U16(1);  // id entries
        r.U32(id);
        r.U32(target);
    };
    // RT_VERSION (16), or RT_RCDATA (10) when the file is to have no version resource.
    directory(options.withVersion ? 16 : 10, 0x80000000u | 24);
    directory(1, 0x80000000u | 48);
    directory(0x0409, 72);
    // The block is written even without withVersion; only the type id differs, so a search for
    // type 16 finds nothing.
    std::vector<std::uint8_t> data = VersionBlock(options.fileVersionMS, options.fileVersionLS);
    // 72 + 16 bytes of data entry = 88. This field takes an RVA, unlike the directory targets,
    // which count from the section's start.
    r.U32(kRsrcRva + 88);  // data entry: RVA of the data
    r.U32(static_cast<std::uint32_t>(data.size()));
    r.U32(0);  // CodePage
    r.U32(0);  // Reserved
    r.bytes.insert(r.bytes.end(), data.begin(), data.end());
    return r.bytes;
}

}  // namespace

std::vector<std::uint8_t> BuildPeImage(const PeImageOptions& options) {
    std::vector<std::uint8_t> rsrc = ResourceSection(options);
    auto rsrcSize = static_cast<std::uint32_t>(rsrc.size());
    // The fixed fields take 96 bytes in PE32 and 112 in PE32+, and 16 directories of 8 bytes add
    // 128.
    const std::uint32_t optionalSize = options.pe32Plus ? 240 : 224;

    Out f;
    f.U16(0x5A4D);  // "MZ"
    f.PadTo(0x3C);
    // Lands at 0x3C, where readers look for the offset of the PE signature.
    f.U32(0x40);  // e_lfanew
    f.PadTo(0x40);
    f.U32(0x00004550u);                         // "PE\0\0"
    f.U16(options.pe32Plus ? 0x8664 : 0x014C);  // Machine
    f.U16(1);                                   // NumberOfSections
    f.U32(0);                                   // TimeDateStamp
    f.U32(0);                                   // PointerToSymbolTable
    f.U32(0);                                   // NumberOfSymbols
    f.U16(optionalSize);
    f.U16(options.pe32Plus ? 0x2022 : 0x2102);  // executable DLL (large-address / 32-bit)

    f.U16(options.pe32Plus ? 0x20B : 0x10B);  // Magic
    f.U8(6);                                  // linker version
    f.U8(0);
    f.U32(0);                                  // SizeOfCode
    f.U32(AlignUp(rsrcSize, kFileAlignment));  // SizeOfInitializedData
    f.U32(0);                                  // SizeOfUninitializedData
    // Zero means the DLL has no entry point, and the image holds no code.
    f.U32(0);                                  // AddressOfEntryPoint
    f.U32(kRsrcRva);                           // BaseOfCode
    // PE32+ drops BaseOfData and widens ImageBase to 8 bytes, so both branches take 8 bytes and
    // later fields keep their offsets.
    if (options.pe32Plus) {
        f.U64(0x180000000ull);  // ImageBase
    } else {
        f.U32(kRsrcRva);     // BaseOfData
        f.U32(0x10000000u);  // ImageBase
    }
    f.U32(kSectionAlignment);
    f.U32(kFileAlignment);
    f.U16(4);  // operating system version
    f.U16(0);
    f.U16(0);  // image version
    f.U16(0);
    f.U16(4);  // subsystem version
    f.U16(0);
    f.U32(0);                                                // Win32VersionValue
    // With 248 bytes of resources this is 0x1000 + 0x1000 = 0x2000.
    f.U32(kRsrcRva + AlignUp(rsrcSize, kSectionAlignment));  // SizeOfImage
    f.U32(kFileAlignment);                                   // SizeOfHeaders
    f.U32(0);                                                // CheckSum
    f.U16(2);                                                // Subsystem: GUI
    f.U16(0);                                                // DllCharacteristics
    if (options.pe32Plus) {
        f.U64(0x100000);  // stack reserve, commit; heap reserve, commit
        f.U64(0x1000);
        f.U64(0x100000);
        f.U64(0x1000);
    } else {
        f.U32(0x100000);
        f.U32(0x1000);
        f.U32(0x100000);
        f.U32(0x1000);
    }
    f.U32(0);   // LoaderFlags
    f.U32(16);  // NumberOfRvaAndSizes
    for (int i = 0; i < 16; ++i) {
        // Index 2 is the resource directory; it takes the exact size, without padding.
        f.U32(i == 2 ? kRsrcRva : 0);
        f.U32(i == 2 ? rsrcSize : 0);
    }

    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (char c : name) f.U8(static_cast<std::uint8_t>(c));
    f.U32(rsrcSize);                           // VirtualSize
    f.U32(kRsrcRva);                           // VirtualAddress
    // On disk the section fills whole 0x200 units, so 248 bytes take 512, while the virtual size
    // stays 248.
    f.U32(AlignUp(rsrcSize, kFileAlignment));  // SizeOfRawData
    f.U32(kFileAlignment);                     // PointerToRawData
    f.U32(0);                                  // PointerToRelocations
    f.U32(0);                                  // PointerToLinenumbers
    f.U16(0);
    f.U16(0);
    f.U32(0x40000040u);  // initialised data, readable
    // The headers end at 352 bytes in PE32 and 368 in PE32+, so padding to 512 puts the section
    // exactly at its PointerToRawData.
    f.PadTo(kFileAlignment);

    f.bytes.insert(f.bytes.end(), rsrc.begin(), rsrc.end());
    // Fills the file up to the raw size promised in the section header.
    f.Align(kFileAlignment);
    return f.bytes;
}

bool WritePeWithVersion(const std::string& hostPath, std::uint32_t fileVersionMS,
                        std::uint32_t fileVersionLS) {
    // The other options keep their defaults, giving a PE32 file with a version resource. An
    // existing file at the path is replaced.
    PeImageOptions options;
    options.fileVersionMS = fileVersionMS;
    options.fileVersionLS = fileVersionLS;
    std::vector<std::uint8_t> image = BuildPeImage(options);
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the result.
    out.close();
    return out.good();
}

}  // namespace pg::version
