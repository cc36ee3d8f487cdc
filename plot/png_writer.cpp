// PNG encoding of a raster page: IHDR (8-bit indexed), PLTE from the palette,
// one IDAT holding a zlib stream of stored deflate blocks, IEND.
#include "plot/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crcTable = makeCrcTable();

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char type[4],
              const std::vector<std::uint8_t>& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(out.data() + typeAt, 4 + data.size()));
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler) {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    // 5552 bytes are the most whose sums cannot overflow 32 bits before the
    // reduction modulo 65521.
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, 5552);
        for (std::size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += n;
        size -= n;
    }
    return b << 16 | a;
}

std::vector<std::uint8_t> encodePng(const Raster& raster, int page) {
    const std::size_t width = static_cast<std::size_t>(raster.width);
    const std::size_t height = static_cast<std::size_t>(raster.height);
    const std::uint8_t* pixels = raster.pages[page & 1];

    // Scanlines: filter byte 0 (none), then the row's palette indices. They
    // go straight into the stored deflate blocks of the zlib stream: header
    // (deflate, 32K window, no preset dictionary, check bits), blocks of at
    // most 65535 bytes, Adler-32 of the scanlines.
    const std::size_t rowBytes = width + 1;
    const std::size_t scanlineBytes = rowBytes * height;
    const std::size_t blocks = std::max<std::size_t>(1, (scanlineBytes + 65534) / 65535);
    const std::size_t zlibBytes = 2 + 5 * blocks + scanlineBytes + 4;

    std::vector<std::uint8_t> header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(),
                  {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, no filter, no interlace

    std::vector<std::uint8_t> palette;
    for (int entry = 0; entry < 256; ++entry) {
        std::uint8_t rgb[3];
        paletteRgb(raster, entry, rgb);
        palette.insert(palette.end(), rgb, rgb + 3);
    }

    // The whole file is built in one buffer of its final size: no copy of
    // the picture is made on the way.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.reserve(png.size() + 4 * 12 + header.size() + palette.size() + zlibBytes);
    putChunk(png, "IHDR", header);
    putChunk(png, "PLTE", palette);

    putBigEndian(png, static_cast<std::uint32_t>(zlibBytes));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    std::uint32_t adler = 1;
    std::size_t done = 0;  // scanline bytes written
    do {
        const std::size_t length = std::min<std::size_t>(65535, scanlineBytes - done);
        const bool final = done + length == scanlineBytes;
        png.push_back(final ? 1 : 0);
        png.push_back(static_cast<std::uint8_t>(length & 0xFF));
        png.push_back(static_cast<std::uint8_t>(length >> 8));
        png.push_back(static_cast<std::uint8_t>(~length & 0xFF));
        png.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
        const std::size_t blockAt = png.size();
        for (std::size_t left = length; left > 0;) {
            const std::size_t row = done / rowBytes, column = done % rowBytes;
            std::size_t take = 0;
            if (column == 0) {
                png.push_back(0);  // the row's filter byte
                take = 1;
            } else {
                take = std::min(left, rowBytes - column);
                const std::uint8_t* from = pixels + row * width + (column - 1);
                png.insert(png.end(), from, from + take);
            }
            done += take;
            left -= take;
        }
        adler = adler32(png.data() + blockAt, length, adler);
    } while (done < scanlineBytes);
    putBigEndian(png, adler);
    putBigEndian(png, crc32(png.data() + typeAt, 4 + zlibBytes));

    putChunk(png, "IEND", {});
    return png;
}

bool writePng(const Raster& raster, int page, const std::string& path) {
    const std::vector<std::uint8_t> png = encodePng(raster, page);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    const bool closed = std::fclose(file) == 0;
    if (!(written && closed)) std::remove(path.c_str());
    return written && closed;
}
