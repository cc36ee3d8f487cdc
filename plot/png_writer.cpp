// PNG encoding of a raster page: IHDR (8-bit indexed), PLTE from the palette,
// IDAT chunks holding a zlib stream of one deflate block with the fixed
// Huffman codes, IEND.
#include "plot/png_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace vok {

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

// Deflate with the fixed Huffman codes: a plot is mostly runs of one colour
// and rows like the row above, so matches at distance 1 (a run) and at the
// length of a scanline (the row above) shrink it to a few tens of kilobytes
// without the tables and searching of a general compressor.
struct HuffmanCode {
    std::uint16_t bits;  // bit-reversed: the stream sends a code from its top bit
    std::uint8_t length;
};

constexpr std::uint16_t reversedBits(std::uint32_t code, int length) {
    std::uint32_t out = 0;
    for (int k = 0; k < length; ++k) out |= ((code >> k) & 1) << (length - 1 - k);
    return static_cast<std::uint16_t>(out);
}

// The fixed codes of literals and lengths 0-287, then of distances 0-29.
constexpr std::array<HuffmanCode, 288 + 30> makeFixedCodes() {
    std::array<HuffmanCode, 288 + 30> codes{};
    for (int v = 0; v < 288; ++v) {
        const auto [code, length] = v < 144   ? std::pair{0x30 + v, 8}
                                    : v < 256 ? std::pair{0x190 + v - 144, 9}
                                    : v < 280 ? std::pair{v - 256, 7}
                                              : std::pair{0xC0 + v - 280, 8};
        codes[v] = {reversedBits(static_cast<std::uint32_t>(code), length),
                    static_cast<std::uint8_t>(length)};
    }
    for (int d = 0; d < 30; ++d)
        codes[288 + d] = {reversedBits(static_cast<std::uint32_t>(d), 5), 5};
    return codes;
}

constexpr auto fixedCodes = makeFixedCodes();

class FixedDeflate {
  public:
    // Starts the zlib stream: its header (deflate, 32K window, no preset
    // dictionary, check bits), then one final block with the fixed codes.
    explicit FixedDeflate(std::size_t rowBytes) : rowBytes_(rowBytes) {
        out_[0] = 0x78;
        out_[1] = 0x01;
        used_ = 2;
        putBits(0b011, 3);  // BFINAL 1, BTYPE 01
    }

    // Codes the scanline `row` (filter byte 0, then the pixels), given the
    // pixels of the row above (null for the first row).
    void codeRow(const std::uint8_t* row, const std::uint8_t* above) {
        // The filter byte repeats the one above, and the pixels may follow it.
        std::size_t j = 1;
        const std::size_t same = above != nullptr ? 1 + sameBytes(row, above, rowBytes_ - 1) : 0;
        if (same >= 3) {
            codeMatches(same, rowBytes_);
            j = same;
        } else {
            literal(0);
        }
        while (j < rowBytes_) {
            const std::uint8_t* at = row + (j - 1);  // the pixel at scanline byte j
            const std::size_t left = rowBytes_ - j;
            const std::size_t up = above != nullptr ? sameBytes(at, above + (j - 1), left) : 0;
            // A run repeats the byte before: the previous pixel, or the filter byte 0.
            const std::uint8_t before = j == 1 ? 0 : at[-1];
            std::size_t run = 0;
            while (run < left && at[run] == before) ++run;
            if (up >= 3 && up >= run) {
                codeMatches(up, rowBytes_);
                j += up;
            } else if (run >= 3) {
                codeMatches(run, 1);
                j += run;
            } else {
                literal(*at);
                ++j;
            }
        }
    }

    // Codes a whole scanline of a truecolour picture, filter byte included,
    // given the scanline above (null for the first): besides the row above
    // and runs of one byte (white, black, greys), runs of one pixel of
    // `pixelBytes` bytes (a colour) are matched.
    void codeScanline(const std::uint8_t* line, const std::uint8_t* above, std::size_t pixelBytes) {
        std::size_t j = 0;
        while (j < rowBytes_) {
            const std::size_t left = rowBytes_ - j;
            const std::size_t up = above != nullptr ? sameBytes(line + j, above + j, left) : 0;
            const std::size_t byteRun = j >= 1 ? sameBytes(line + j, line + j - 1, left) : 0;
            const std::size_t pixelRun =
                j >= pixelBytes ? sameBytes(line + j, line + j - pixelBytes, left) : 0;
            if (up >= 3 && up >= byteRun && up >= pixelRun) {
                codeMatches(up, rowBytes_);
                j += up;
            } else if (byteRun >= 3 && byteRun >= pixelRun) {
                codeMatches(byteRun, 1);
                j += byteRun;
            } else if (pixelRun >= 3) {
                codeMatches(pixelRun, pixelBytes);
                j += pixelRun;
            } else {
                literal(line[j]);
                ++j;
            }
        }
    }

    // Ends the block (the remaining bits fill the last byte) and the zlib
    // stream with the Adler-32 of the scanlines.
    void finish(std::uint32_t adler) {
        symbol(256);
        if (bitCount_ % 8 != 0) putBits(0, 8 - bitCount_ % 8);
        drain();
        for (int shift = 24; shift >= 0; shift -= 8)
            out_[used_++] = static_cast<std::uint8_t>(adler >> shift);
    }

    // The bytes coded so far; taken() empties the buffer once they are out.
    const std::uint8_t* bytes() const { return out_.data(); }
    std::size_t byteCount() const { return used_; }
    void taken() { used_ = 0; }

    static constexpr std::size_t capacity = 1 << 15;
    // Room a row may need at most: 9 bits a byte, with the bits held back.
    bool hasRoomForRow() const { return capacity - used_ >= rowBytes_ * 9 / 8 + 16; }

  private:
    // Eight bytes at a time: a truecolour row is mostly long runs.
    static std::size_t sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
        std::size_t n = 0;
        while (n + 8 <= most) {
            std::uint64_t x, y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y) break;
            n += 8;
        }
        while (n < most && a[n] == b[n]) ++n;
        return n;
    }

    // Bits go into the stream from the least significant end of each byte.
    void putBits(std::uint32_t bits, int count) {
        accumulator_ |= static_cast<std::uint64_t>(bits) << bitCount_;
        bitCount_ += count;
        if (bitCount_ >= 32) drain();
    }
    void drain() {
        while (bitCount_ >= 8) {
            out_[used_++] = static_cast<std::uint8_t>(accumulator_);
            accumulator_ >>= 8;
            bitCount_ -= 8;
        }
    }
    void symbol(int value) { putBits(fixedCodes[value].bits, fixedCodes[value].length); }
    void literal(std::uint8_t byte) { symbol(byte); }

    // A match of any length from 3 up at `distance`, as matches of 3 to 258 bytes.
    void codeMatches(std::size_t length, std::size_t distance) {
        while (length > 258) {
            const std::size_t take = length - 258 >= 3 ? 258 : length - 3;
            match(take, distance);
            length -= take;
        }
        match(length, distance);
    }

    void match(std::size_t length, std::size_t distance) {
        static constexpr std::uint16_t lengthBase[29] = {
            3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr std::uint8_t lengthExtra[29] = {
            0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr std::uint16_t distanceBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr std::uint8_t distanceExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                           4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                           9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        int l = 28;
        while (lengthBase[l] > length) --l;
        symbol(257 + l);
        putBits(static_cast<std::uint32_t>(length - lengthBase[l]), lengthExtra[l]);
        int d = 29;
        while (distanceBase[d] > distance) --d;
        putBits(fixedCodes[288 + d].bits, 5);
        putBits(static_cast<std::uint32_t>(distance - distanceBase[d]), distanceExtra[d]);
    }

    std::size_t rowBytes_;
    std::uint64_t accumulator_ = 0;
    int bitCount_ = 0;
    std::array<std::uint8_t, capacity> out_;
    std::size_t used_ = 0;
};

// The file's bytes in order, handed to put(data, size) in pieces (the rows of
// the picture straight from the raster); stops early when put returns false.
// Returns the total size, or 0 when put stopped it.
template <typename Put>
std::size_t producePng(const Raster& raster, int page, Put&& put) {
    const std::size_t width = static_cast<std::size_t>(raster.width);
    const std::size_t height = static_cast<std::size_t>(raster.height);
    const std::uint8_t* pixels = raster.pages[page & 1];

    // Scanlines: filter byte 0 (none), then the row's palette indices,
    // deflated (above) into a zlib stream that goes out in IDAT chunks of up
    // to 32 kB.
    const std::size_t rowBytes = width + 1;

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

    auto dataChunk = [&](FixedDeflate& stream) {
        const bool sent = beginChunk("IDAT", stream.byteCount()) &&
                          emit(stream.bytes(), stream.byteCount()) && endChunk();
        stream.taken();
        return sent;
    };
    static constexpr std::uint8_t noFilter = 0;
    auto stream = std::make_unique<FixedDeflate>(rowBytes);
    std::uint32_t adler = 1;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * width;
        adler = adler32(row, width, adler32(&noFilter, 1, adler));
        if (!stream->hasRoomForRow() && !dataChunk(*stream)) return 0;
        stream->codeRow(row, y == 0 ? nullptr : row - width);
    }
    stream->finish(adler);
    if (!dataChunk(*stream)) return 0;

    if (!chunk("IEND", {})) return 0;
    return total;
}

void appendChunk(std::vector<std::uint8_t>& png, const char* type, const std::uint8_t* data,
                 std::size_t size) {
    putBigEndian(png, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    putBigEndian(png, crc32(png.data() + typeAt, size + 4));
}

}  // namespace

std::vector<std::uint8_t> encodeRgbPng(const std::uint8_t* pixels, int width, int height,
                                       std::size_t stride, std::uint32_t pixelsPerMetre) {
    assert(width > 0 && width <= 9000 && height > 0);
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, static_cast<std::uint32_t>(w));
    putBigEndian(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(),
                  {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter, no interlace
    appendChunk(png, "IHDR", header.data(), header.size());
    std::vector<std::uint8_t> density;
    putBigEndian(density, pixelsPerMetre);
    putBigEndian(density, pixelsPerMetre);
    density.push_back(1);  // unit: the metre
    appendChunk(png, "pHYs", density.data(), density.size());

    // Scanlines: filter byte 0 (none), then red, green and blue of each pixel.
    const std::size_t rowBytes = 1 + 3 * w;
    std::vector<std::uint8_t> lines[2] = {std::vector<std::uint8_t>(rowBytes),
                                          std::vector<std::uint8_t>(rowBytes)};
    auto stream = std::make_unique<FixedDeflate>(rowBytes);
    std::uint32_t adler = 1;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* line = lines[y & 1].data();
        const std::uint8_t* row = pixels + y * stride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t word;
            std::memcpy(&word, row + 4 * x, 4);
            line[1 + 3 * x] = static_cast<std::uint8_t>(word >> 16);
            line[2 + 3 * x] = static_cast<std::uint8_t>(word >> 8);
            line[3 + 3 * x] = static_cast<std::uint8_t>(word);
        }
        adler = adler32(line, rowBytes, adler);
        if (!stream->hasRoomForRow()) {
            appendChunk(png, "IDAT", stream->bytes(), stream->byteCount());
            stream->taken();
        }
        stream->codeScanline(line, y == 0 ? nullptr : lines[(y + 1) & 1].data(), 3);
    }
    stream->finish(adler);
    appendChunk(png, "IDAT", stream->bytes(), stream->byteCount());
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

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
    std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
    // Over a block of n bytes d[0] ... d[n-1], b grows by n·a + Σ (n - i)·d[i]
    // and a by Σ d[i]: two sums without a chain from byte to byte, which the
    // compiler can add up several bytes at a time. 5552 bytes are the most
    // whose weighted sum stays within 32 bits.
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, 5552);
        std::uint32_t sum = 0, weighted = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += data[i];
            weighted += static_cast<std::uint32_t>(n - i) * data[i];
        }
        b = (b + n * a + weighted) % 65521;
        a = (a + sum) % 65521;
        data += n;
        size -= n;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}

std::vector<std::uint8_t> encodePng(const Raster& raster, int page) {
    std::vector<std::uint8_t> png;
    png.reserve(1 << 16);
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

}  // namespace vok
