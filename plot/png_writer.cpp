// PNG encoding of a raster page: IHDR (8-bit indexed), PLTE from the palette,
// one IDAT holding a zlib stream of stored deflate blocks, IEND.
#include "plot/png_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

namespace {

// CRC-32 tables for eight bytes at a time: crcTables[0] is the byte table
// of the reflected polynomial 0xEDB88320, crcTables[k] the remainder of a
// byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr CrcTables crcTables = makeCrcTables();

std::uint32_t littleEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void storeBigEndian(std::uint8_t* out, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

// The file's bytes in order, handed to put(data, size) in pieces (the rows of
// the picture straight from the raster); stops early when put returns false.
// Returns the total size, or 0 when put stopped it.
template <typename Put>
std::size_t producePng(const Raster& raster, int page, Put&& put) {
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

    std::size_t total = 0;
    std::uint32_t crc = 0;  // of the chunk being written, from its type on
    auto emit = [&](const std::uint8_t* data, std::size_t size) {
        crc = crc32(data, size, crc);
        total += size;
        return put(data, size);
    };
    auto beginChunk = [&](const char* type, std::size_t length) {
        std::uint8_t bytes[8];
        storeBigEndian(bytes, static_cast<std::uint32_t>(length));
        std::copy(type, type + 4, bytes + 4);
        total += 4;
        crc = 0;
        return put(bytes, 4) && emit(bytes + 4, 4);
    };
    auto endChunk = [&] {
        std::uint8_t bytes[4];
        storeBigEndian(bytes, crc);
        total += 4;
        return put(bytes, 4);
    };
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        return beginChunk(type, data.size()) && emit(data.data(), data.size()) && endChunk();
    };

    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    total += 8;
    if (!put(signature, 8) || !chunk("IHDR", header) || !chunk("PLTE", palette)) return 0;

    const std::uint8_t zlibHeader[2] = {0x78, 0x01};
    if (!beginChunk("IDAT", zlibBytes) || !emit(zlibHeader, 2)) return 0;
    std::uint32_t adler = 1;
    std::size_t done = 0;  // scanline bytes written
    do {
        const std::size_t length = std::min<std::size_t>(65535, scanlineBytes - done);
        const bool final = done + length == scanlineBytes;
        const std::uint8_t blockHeader[5] = {
            static_cast<std::uint8_t>(final ? 1 : 0), static_cast<std::uint8_t>(length & 0xFF),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(~length & 0xFF),
            static_cast<std::uint8_t>((~length >> 8) & 0xFF)};
        if (!emit(blockHeader, 5)) return 0;
        for (std::size_t left = length; left > 0;) {
            const std::size_t row = done / rowBytes, column = done % rowBytes;
            static constexpr std::uint8_t noFilter = 0;
            const std::uint8_t* from = &noFilter;
            std::size_t take = 1;
            if (column != 0) {
                from = pixels + row * width + (column - 1);
                take = std::min(left, rowBytes - column);
            }
            adler = adler32(from, take, adler);
            if (!emit(from, take)) return 0;
            done += take;
            left -= take;
        }
    } while (done < scanlineBytes);
    std::uint8_t check[4];
    storeBigEndian(check, adler);
    if (!emit(check, 4) || !endChunk()) return 0;

    if (!chunk("IEND", {})) return 0;
    return total;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    const auto& t = crcTables;
    crc = ~crc;
    for (; size >= 8; data += 8, size -= 8) {
        const std::uint32_t one = littleEndian(data) ^ crc, two = littleEndian(data + 4);
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^
              t[4][one >> 24] ^ t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^
              t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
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
    // One buffer of the final size: the picture is not copied on the way.
    const std::size_t scanlineBytes =
        static_cast<std::size_t>(raster.width + 1) * static_cast<std::size_t>(raster.height);
    const std::size_t blocks = std::max<std::size_t>(1, (scanlineBytes + 65534) / 65535);
    std::vector<std::uint8_t> png;
    png.reserve(8 + (12 + 13) + (12 + 768) + (12 + 2 + 5 * blocks + scanlineBytes + 4) + 12);
    producePng(raster, page, [&](const std::uint8_t* data, std::size_t size) {
        png.insert(png.end(), data, data + size);
        return true;
    });
    return png;
}

bool writePngTo(const Raster& raster, int page, int descriptor) {
    // The file in pieces of up to 64 kB: a buffer that stays in the cache, and
    // no copy of the whole picture in memory.
    static constexpr std::size_t bufferBytes = 65536;
    std::vector<std::uint8_t> buffer;
    buffer.reserve(bufferBytes);
    auto flush = [&] {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t written = ::write(descriptor, buffer.data() + done, buffer.size() - done);
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        buffer.clear();
        return true;
    };
    const std::size_t total =
        producePng(raster, page, [&](const std::uint8_t* data, std::size_t size) {
            while (size > 0) {
                const std::size_t take = std::min(size, bufferBytes - buffer.size());
                buffer.insert(buffer.end(), data, data + take);
                data += take;
                size -= take;
                if (buffer.size() == bufferBytes && !flush()) return false;
            }
            return true;
        });
    return total != 0 && flush();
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
