/*
 * Makes synthetic file contents of a requested size in several formats, with headers and checksums
 * built by hand. Each maker seeds its own Prng and takes every varying choice from it, so adding,
 * dropping or reordering a draw changes the bytes that follow. The makers write the fixed
 * structure first and then use up the remaining size with whatever the format tolerates: a
 * comment, a text chunk, spaces or random bytes.
 */
#include "tools/medium_gen/content.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tools/medium_gen/prng.h"

namespace pg::medium {

namespace {

// Low byte first, as GIF, WinHelp and MZ headers store numbers: 0x014C becomes 4C 01. The Be
// variants serve PNG, the zlib checksum and JPEG.
void Put16(Bytes& b, std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Put32Be(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}
void Put16Be(Bytes& b, std::uint32_t v) {
    b += static_cast<char>((v >> 8) & 0xFF);
    b += static_cast<char>(v & 0xFF);
}

// ---- GIF -----------------------------------------------------------------------------------

// LZW data for the pixels, with a clear code often enough that the code width never grows.
Bytes GifLzw(const std::vector<std::uint8_t>& pixels, int minCodeSize) {
    const std::uint32_t clear = 1u << minCodeSize, end = clear + 1;
    const int width = minCodeSize + 1;
    // The first code after a clear adds no table entry and each later one adds one. For
    // minCodeSize 4, 13 pixels add 12 entries, 18 to 29, which stays below 32, where codes would
    // need a sixth bit.
    const std::size_t interval = (std::size_t{1} << minCodeSize) - 3;
    Bytes out;
    std::uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](std::uint32_t code) {
        // Codes are packed from the low bit up. Fewer than 8 bits stay behind after each call, so
        // with 9-bit codes acc holds at most 16.
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    emit(clear);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i > 0 && i % interval == 0) emit(clear);
        // Each pixel is sent as its own literal code, so the data length depends on the number of
        // pixels and not on their values. A pixel must be below clear, or it would be read as a
        // control code.
        emit(pixels[i]);
    }
    emit(end);
    if (bits > 0) out += static_cast<char>(acc & 0xFF);
    return out;
}

void PutSubBlocks(Bytes& b, const Bytes& data) {
    // A length byte can say at most 255, and a zero length ends the list, so empty data comes out
    // as the terminator alone.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - at);
        b += static_cast<char>(n);
        b.append(data, at, n);
    }
    b += '\0';
}

// A comment extension of exactly total bytes (total >= 5).
void PutGifComment(Bytes& b, std::size_t total, Prng& rng) {
    static const char kText[] = "Made with Pelm PageGlow. ";
    b += '\x21';
    b += '\xFE';
    // The three bytes taken off are the two introducer bytes and the final zero.
    std::size_t rem = total - 3;  // sub-blocks, each its length byte plus data
    std::size_t k = 0;
    while (rem > 0) {
        // With 257 bytes left, a full block of 256 would leave one byte, a length of zero that
        // ends the comment early. Taking 200 characters there uses 201 bytes and leaves 56 for a
        // last block of 55.
        std::size_t n = rem - 1 <= 255 ? rem - 1 : (rem - 256 == 1 ? 200 : 255);
        b += static_cast<char>(n);
        for (std::size_t i = 0; i < n; ++i, ++k) {
            // In each run of 97 characters the first 25 are the text and the other 72 are random
            // letters. k runs on across sub-blocks, so a length byte may split the text but does
            // not restart it.
            b += (k % 97 < sizeof kText - 1) ? kText[k % 97 % (sizeof kText - 1)]
                                             : static_cast<char>('a' + rng.Range(0, 25));
        }
        rem -= n + 1;
    }
    b += '\0';
}

Bytes GifImage(Prng& rng, std::size_t w, std::size_t h, int minCodeSize) {
    const std::size_t colours = std::size_t{1} << minCodeSize;
    Bytes b = "GIF89a";
    Put16(b, static_cast<std::uint32_t>(w));
    Put16(b, static_cast<std::uint32_t>(h));
    // The low three bits hold the table size as a power of two less one: 256 colours give 0xF7, 16
    // give 0xF3.
    b += static_cast<char>(0xF0 | (minCodeSize - 1));  // global table of 2^minCodeSize
    b += '\0';
    b += '\0';
    const std::uint32_t base = rng.Range(0, 0xFFFFFF);
    for (std::size_t i = 0; i < colours; ++i) {
        for (int c = 0; c < 3; ++c) {
            std::uint32_t channel = (base >> (8 * c)) & 0xFF;
            // The three channels climb at different rates from a random base and wrap at 256: by
            // 3, 5 and 7 an entry with 256 colours, by 48, 80 and 112 with 16.
            b += static_cast<char>(
                (channel + i * (3 + 2 * static_cast<std::size_t>(c)) * 256 / colours) & 0xFF);
        }
    }
    b += '\x2C';
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<std::uint32_t>(w));
    Put16(b, static_cast<std::uint32_t>(h));
    b += '\0';
    std::vector<std::uint8_t> pixels(w * h);
    const std::size_t bands = rng.Range(2, 9);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            std::size_t v =
                (x * bands / w + y * colours / (h + 1)) + (rng.Range(0, 7) == 0 ? 1 : 0);
            // The remainder keeps each pixel below the clear code that GifLzw relies on.
            pixels[y * w + x] = static_cast<std::uint8_t>(v % colours);
        }
    }
    b += static_cast<char>(minCodeSize);
    PutSubBlocks(b, GifLzw(pixels, minCodeSize));
    return b;
}

// ---- PNG -----------------------------------------------------------------------------------

std::uint32_t Crc32(const Bytes& data, std::size_t from) {
    // The table for the reflected CRC-32 that PNG uses is built once, on the first call.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i)
        c = table[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutChunk(Bytes& b, const char* type, const Bytes& data) {
    Put32Be(b, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    std::size_t from = b.size();
    b += type;
    b += data;
    Put32Be(b, Crc32(b, from));
}

Bytes ZlibStored(const Bytes& raw) {
    Bytes z = "\x78\x01";
    std::uint32_t a = 1, s = 0;
    for (char c : raw) {
        // Reducing at each byte keeps both Adler-32 sums below 65521, so they fit the two 16-bit
        // halves written at the end.
        a = (a + static_cast<unsigned char>(c)) % 65521;
        s = (s + a) % 65521;
    }
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes, preceded by its length and the complement of that
    // length. The loop runs at least once, so that empty input still gets a block marked as final.
    do {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z += (at + n == raw.size()) ? '\x01' : '\x00';
        Put16(z, static_cast<std::uint32_t>(n));
        Put16(z, static_cast<std::uint32_t>(~n & 0xFFFF));
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    Put32Be(z, (s << 16) | a);
    return z;
}

std::size_t PngSize(std::size_t w, std::size_t h) {
    std::size_t raw = h * (1 + 3 * w);
    // For an exact multiple of 65535 this counts one block more than ZlibStored writes, so the
    // estimate may be 5 bytes high but is not short.
    std::size_t blocks = raw / 65535 + 1;
    // In order: signature, IHDR chunk, IDAT framing, zlib header, block headers, pixel rows,
    // Adler-32 and IEND. Each chunk costs 12 bytes beyond its data, and IHDR has 13 bytes of data.
    return 8 + 25 + 12 + 2 + 5 * blocks + raw + 4 + 12;
}

// ---- text ----------------------------------------------------------------------------------

const char* const kWords[] = {
    "page",     "graphics", "heading", "button", "banner", "colour", "texture", "template",
    "web",      "image",    "font",    "layout", "glow",   "shadow", "bevel",   "the",
    "a",        "your",     "with",    "and",    "to",     "of",     "click",   "select",
    "choose",   "preview",  "export",  "save",   "create", "design", "text",    "style",
    "gradient", "border",   "link",    "site",   "home",   "photo",  "edge",    "soft",
    "bright",   "effect",   "format",  "GIF",    "JPEG",   "in",     "for",     "each"};

std::string Sentence(Prng& rng) {
    std::string s;
    std::size_t n = rng.Range(6, 16);
    for (std::size_t i = 0; i < n; ++i) {
        std::string w = kWords[rng.Range(0, std::size(kWords) - 1)];
        if (i == 0 && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
        s += (i ? " " : "") + w;
    }
    return s + ".";
}

// Pads or fills body so that head + body + tail is exactly size bytes.
Bytes Assemble(const Bytes& head, Bytes body, const Bytes& tail, std::size_t size) {
    std::size_t fixed = head.size() + tail.size();
    std::size_t want = size > fixed ? size - fixed : 0;
    // Only the body gives way, so the tail stays whole while head and tail fit. If they alone
    // exceed size, the body is empty and the last resize cuts the tail.
    if (body.size() > want) body.resize(want);
    body.append(want - body.size(), ' ');
    Bytes out = head + body + tail;
    out.resize(size, ' ');
    return out;
}

}  // namespace

Bytes MakeGif(std::uint64_t seed, std::size_t size) {
    Prng rng(seed);
    // A 256-colour table takes 768 bytes by itself, so smaller files get 16 colours, whose table
    // takes 48.
    const int m = size >= 2400 ? 8 : 4;
    const std::size_t overhead = 13 + 3 * (std::size_t{1} << m) + 10 + 1 + 1 + 1 + 8;
    // For size 2400 the overhead is 802 bytes, which leaves 2400 - 802 - 64 = 1534 for pixel data,
    // or 1322 pixels at the rate below.
    const std::size_t budget = size > overhead + 64 ? size - overhead - 64 : 8;
    // About 1.15 bytes a pixel (9-bit codes and the clears) for 256 colours, 0.65 for 16.
    std::size_t pixels = m == 8 ? budget * 100 / 116 : budget * 100 / 66;
    std::size_t w = std::min<std::size_t>(rng.Range(24, 160), std::max<std::size_t>(pixels, 1));
    std::size_t h = std::max<std::size_t>(pixels / w, 1);
    Bytes image;
    for (;;) {
        image = GifImage(rng, w, h, m);
        // One byte is kept for the trailer, and the rest must hold a comment extension, whose
        // minimum is 5 bytes. When it can't, a row is dropped and the image drawn again with fresh
        // random values; its length depends only on the dimensions and colour count, so it does
        // shrink.
        std::size_t rest = size > image.size() + 1 ? size - image.size() - 1 : 0;
        if (rest >= 5 || h == 1) break;
        --h;
    }
    std::size_t rest = size - image.size() - 1;
    if (rest >= 5) PutGifComment(image, rest, rng);
    image += '\x3B';
    return image;
}

Bytes MakePng(std::uint64_t seed, std::size_t size) {
    Prng rng(seed);
    std::size_t w = rng.Range(16, 96);
    // Rows are added while the image still leaves 12 bytes of chunk framing and 8 for "Comment"
    // and its zero. The first row is taken untested, so size must hold PngSize(w, 1) + 20 bytes:
    // 357 + 20 = 377 for w = 96.
    std::size_t h = 1;
    while (PngSize(w, h + 1) + 12 + 8 <= size) ++h;
    Bytes raw;
    const std::uint32_t tint = rng.Range(0, 0xFFFFFF);
    for (std::size_t y = 0; y < h; ++y) {
        // Each row starts with a filter byte, here zero for no filtering; PngSize counts it as the
        // 1 in 1 + 3 * w.
        raw += '\0';
        for (std::size_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                std::uint32_t v = ((tint >> (8 * c)) & 0xFF) +
                                  static_cast<std::uint32_t>(x * 255 / w) +
                                  static_cast<std::uint32_t>(y * 3) + rng.Range(0, 15);
                raw += static_cast<char>(v & 0xFF);
            }
        }
    }
    Bytes b = "\x89PNG\r\n\x1a\n";
    Bytes ihdr;
    Put32Be(ihdr, static_cast<std::uint32_t>(w));
    Put32Be(ihdr, static_cast<std::uint32_t>(h));
    ihdr += "\x08\x02";  // 8-bit RGB
    // Zero bytes are appended apart from the literals here and in the makers below, because
    // appending a C string stops at its first zero.
    ihdr += std::string(3, '\0');
    PutChunk(b, "IHDR", ihdr);
    PutChunk(b, "IDAT", ZlibStored(raw));
    // The two twelves are the framing of this tEXt chunk and the whole IEND chunk. The text
    // absorbs whatever the pixel rows left over, which brings the file to exactly size.
    std::size_t textLength = size - b.size() - 12 - 12;
    Bytes text = "Comment";
    text += '\0';
    text += Assemble("Made with Pelm PageGlow. ", Sentence(rng), "", textLength - 8);
    PutChunk(b, "tEXt", text);
    PutChunk(b, "IEND", "");
    return b;
}

Bytes MakeJpeg(std::uint64_t seed, std::size_t size) {
    Prng rng(seed);
    Bytes b = "\xFF\xD8";
    b += "\xFF\xE0";
    // A segment's length counts its own two bytes but not the marker: 2 + 5 + 2 + 1 + 4 + 2 = 16
    // here.
    Put16Be(b, 16);
    b += "JFIF";
    b += '\0';
    b += "\x01\x01";
    b += '\x01';  // dots per inch
    Put16Be(b, 96);
    Put16Be(b, 96);
    b += std::string(2, '\0');
    b += "\xFF\xDB";
    Put16Be(b, 67);
    b += '\0';
    // Runs from 2 for the first coefficient to 2 + 189 / 2 = 96 for the last, so each entry fits
    // one byte.
    for (int i = 0; i < 64; ++i) b += static_cast<char>(2 + (i * 3) / 2);
    const std::uint32_t w = rng.Range(64, 640), h = rng.Range(48, 480);
    b += "\xFF\xC0";
    Put16Be(b, 17);
    b += '\x08';
    // The frame header stores height before width.
    Put16Be(b, h);
    Put16Be(b, w);
    b += '\x03';
    b += "\x01\x22";
    b += '\0';
    b += "\x02\x11";
    b += '\0';
    b += "\x03\x11";
    b += '\0';
    b += "\xFF\xDA";
    Put16Be(b, 12);
    b += '\x03';
    b += "\x01";
    b += '\0';
    b += "\x02\x11\x03\x11";
    b += '\0';
    b += "\x3F";
    b += '\0';
    // Two bytes are kept for the end marker. The headers take 122 bytes, so a size of 124 or more
    // is met exactly and a smaller one still gives 124.
    while (b.size() + 2 < size) {
        std::uint8_t v = rng.Byte();
        b += static_cast<char>(v == 0xFF ? 0xFE : v);  // no markers inside the scan
    }
    b += "\xFF\xD9";
    return b;
}

Bytes MakeHtml(std::uint64_t seed, const std::string& title, std::size_t size) {
    Prng rng(seed);
    Bytes head =
        "<html>\r\n<head>\r\n<meta name=\"GENERATOR\" content=\"Pelm PageGlow 2.0\">\r\n<title>" +
        title +
        "</title>\r\n</head>\r\n<body bgcolor=\"#FFFFFF\" background=\"images/bg.gif\">\r\n";
    Bytes body =
        "<table width=\"100%\" border=\"0\" cellpadding=\"4\">\r\n<tr><td align=\"center\">"
        "<img src=\"heading.gif\" alt=\"" +
        title + "\"></td></tr>\r\n</table>\r\n";
    // The tail is left out of the count, so the body ends up longer than needed and Assemble cuts
    // it to fit.
    while (body.size() + head.size() < size) {
        body += "<p><font face=\"Arial\" size=\"2\">";
        std::size_t n = rng.Range(2, 6);
        for (std::size_t i = 0; i < n; ++i) body += Sentence(rng) + " ";
        body += "</font></p>\r\n";
        if (rng.Range(0, 4) == 0)
            body += "<p><img src=\"bullet.gif\"> <a href=\"next.htm\">Next page</a></p>\r\n";
    }
    return Assemble(head, body, "\r\n</body>\r\n</html>\r\n", size);
}

Bytes MakeText(std::uint64_t seed, const std::string& title, std::size_t size) {
    Prng rng(seed);
    Bytes head = title + "\r\n" + std::string(title.size(), '=') + "\r\n\r\n";
    Bytes body;
    // As in MakeHtml, the text overshoots and is cut, so the last line may stop in mid-sentence
    // before the closing line break.
    while (body.size() + head.size() < size) {
        std::string line;
        while (line.size() < 64) line += Sentence(rng) + " ";
        body += line + "\r\n";
        if (rng.Range(0, 5) == 0) body += "\r\n";
    }
    return Assemble(head, body, "\r\n", size);
}

Bytes MakeHelp(std::uint64_t seed, std::size_t size) {
    Prng rng(seed);
    Bytes b;
    Put32(b, 0x00035F3F);  // WinHelp magic
    Put32(b, 16);          // directory start
    Put32(b, 0xFFFFFFFFu);
    Put32(b, static_cast<std::uint32_t>(size));
    Bytes body = "|SYSTEM|TOPIC|Phrases|FONT|CONTEXT|CTXOMAP|KWBTREE|KWDATA|TTLBTREE";
    // A sentence may run past the end, so the body is cut afterwards. size must be at least 16,
    // the length of the header already in b.
    while (b.size() + body.size() < size) {
        body +=
            rng.Range(0, 3) == 0 ? Sentence(rng) : std::string(1, static_cast<char>(rng.Byte()));
    }
    body.resize(size - b.size());
    return b + body;
}

Bytes MakeExe(std::uint64_t seed, std::size_t size) {
    Prng rng(seed);
    Bytes b = "MZ";
    Put16(b, 0x90);
    Put16(b, 3);
    Put16(b, 0);
    Put16(b, 4);
    Put16(b, 0);
    Put16(b, 0xFFFF);
    Put16(b, 0);
    Put16(b, 0xB8);
    // Offset 0x3C of the DOS header holds the position of the PE header, so the gap before it is
    // filled with zeros and 0x80 is stored there.
    b.resize(0x3C, '\0');
    Put32(b, 0x80);
    b += "\x0E\x1F\xBA\x0E";
    b += '\0';
    b += "\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21";
    b += "This program cannot be run in DOS mode.\r\r\n$";
    // The stub ends at 121 bytes, and the padding puts the PE signature at the 0x80 promised
    // above. A longer message would be cut here.
    b.resize(0x80, '\0');
    b += "PE";
    b += std::string(2, '\0');
    Put16(b, 0x014C);  // i386
    Put16(b, 0);       // no sections described
    Put32(b, 0x38E5F000);
    Put32(b, 0);
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0x010F);
    while (b.size() < size) b += static_cast<char>(rng.Range(0, 3) == 0 ? 0 : rng.Byte());
    // Matters only for sizes under 152, where the headers alone are longer than the file and get
    // cut.
    b.resize(size);
    return b;
}

}  // namespace pg::medium
