/*
 * Draws a window and its visible child windows into a memory bitmap and writes the pixels out as a
 * PNG built by hand, without a compression or image library. SaveWindowPicture paints the frame,
 * then the client area, then lets PrintChild lay each control on top, so the order of drawing
 * decides what covers what. The finished bitmap is turned into tightly packed RGB rows, which
 * PngOf wraps in stored deflate blocks and checksummed chunks. Failures to take or write the
 * picture come back as false with a reason.
 */
#include "tests/windows/picture.h"

#include <array>
#include <cstdio>

namespace pg::drive {

namespace {

// Bitwise-reflected CRC-32, a byte at a time through a table built on the first call. The
// inversions on entry and exit cancel between calls, so passing an earlier result as crc continues
// it over further data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data; start therefore
// marks the place just after the length. type must have at least four characters.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

// rgb must hold at least width * height * 3 bytes, as the row iterators are not checked. With
// width 3 and height 2 the stride is 9, the second row starts at byte 9, and raw ends up with 20
// bytes.
std::vector<std::uint8_t> PngOf(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // Each row starts with filter type 0 (none).
    std::vector<std::uint8_t> raw;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row =
            rgb.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
    }
    // zlib: header, stored blocks of at most 65535 bytes, Adler-32 of the raw bytes.
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so even empty input gets the final block a deflate stream
    // needs. Each block carries its length and the complement, low byte first: 70000 raw bytes
    // give a block of 65535 and a last one of 4465 (0x1171), written 71 11 8E EE.
    do {
        const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + size == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(size & 0xFF));
        zlib.push_back(static_cast<std::uint8_t>(size >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~size & 0xFF));
        zlib.push_back(static_cast<std::uint8_t>((~size >> 8) & 0xFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    // Reducing after every byte keeps both sums below 65521, so each fits its 16-bit half of the
    // result.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(zlib, (b << 16) | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

namespace {

// Controls report their place in screen coordinates; subtracting the window's corner gives the
// place in the canvas. A control at x 130 in a window at x 100 is drawn at 30.
struct Canvas {
    HDC dc;
    RECT window;  // the window's rectangle on the screen
};

// A control drawn at its place: it draws itself into a bitmap of its own size (WM_PRINT for its
// frame, WM_PRINTCLIENT for its content, as its own painting would), which is then copied into
// the canvas.
BOOL CALLBACK PrintChild(HWND child, LPARAM context) {
    const auto* canvas = reinterpret_cast<const Canvas*>(context);
    RECT place{};
    // TRUE keeps the enumeration going, so a control that is hidden, gone or without size is
    // merely left out.
    if (!IsWindowVisible(child) || !GetWindowRect(child, &place)) return TRUE;
    const int width = place.right - place.left, height = place.bottom - place.top;
    if (width <= 0 || height <= 0) return TRUE;
    HDC own = CreateCompatibleDC(canvas->dc);
    // Made compatible with the canvas, not with own: a fresh memory DC holds a monochrome bitmap,
    // and the copy would lose its colours.
    HBITMAP bitmap = CreateCompatibleBitmap(canvas->dc, width, height);
    if (own && bitmap) {
        HGDIOBJ old = SelectObject(own, bitmap);
        BitBlt(own, 0, 0, width, height, canvas->dc, place.left - canvas->window.left,
               place.top - canvas->window.top, SRCCOPY);  // what lies beneath it
        SendMessageA(child, WM_PRINT, reinterpret_cast<WPARAM>(own),
                     PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
        SendMessageA(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(own), PRF_CLIENT);
        BitBlt(canvas->dc, place.left - canvas->window.left, place.top - canvas->window.top, width,
               height, own, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
        SelectObject(own, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (own) DeleteDC(own);
    return TRUE;
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::string& file, std::string& why) {
    RECT frame{};
    if (!GetWindowRect(window, &frame)) {
        why = "the window is gone";
        return false;
    }
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) {
        why = "the window has no size";
        return false;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    // At four bytes a pixel rows need no padding, so pixel i starts at byte i * 4.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint8_t> rgb;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The window's frame and caption, its client area at its place, then each control.
        SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_NONCLIENT);
        // Moves the origin to the client area's corner, because the window paints its client area
        // from 0, 0. It is put back before the controls are drawn, since PrintChild counts from
        // the window's corner.
        POINT client{0, 0};
        ClientToScreen(window, &client);
        SetViewportOrgEx(memory, client.x - frame.left, client.y - frame.top, nullptr);
        SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
        SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        SetViewportOrgEx(memory, 0, 0, nullptr);
        Canvas canvas{memory, frame};
        EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(&canvas));
        // GDI may still hold batched drawing; it must be finished before the bitmap's memory is
        // read directly.
        GdiFlush();
        SelectObject(memory, old);
        const auto* pixels = static_cast<const std::uint8_t*>(bits);  // blue, green, red, unused
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        rgb.reserve(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
            rgb.push_back(pixels[i * 4 + 2]);
            rgb.push_back(pixels[i * 4 + 1]);
            rgb.push_back(pixels[i * 4]);
        }
        // The pixel memory belongs to the bitmap, so this comes only after the copy into rgb.
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rgb.empty()) {
        why = "no bitmap for the picture (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const std::vector<std::uint8_t> png = PngOf(width, height, rgb);
    FILE* out = std::fopen(file.c_str(), "wb");
    bool written = out && std::fwrite(png.data(), 1, png.size(), out) == png.size();
    // fclose stands first so that the file is closed even after a short write, and an error in
    // flushing the last bytes counts as a failure too.
    if (out) written = std::fclose(out) == 0 && written;
    if (!written) why = "cannot write " + file;
    return written;
}

}  // namespace pg::drive
