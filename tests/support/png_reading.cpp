/*
 * Decodes PNG bytes with code of its own, with no image library. decodePng walks the chunks and
 * checks each CRC. It keeps IHDR, PLTE and pHYs, joins the IDAT data, and inflates that zlib
 * stream with a local bit reader and the fixed Huffman codes. It then checks the Adler-32 and
 * strips each scanline's filter byte into PngPicture::pixels. Anything outside 8-bit indexed
 * colour with 256 palette entries or 8-bit truecolour, unfiltered rows, and stored or fixed-code
 * blocks fails with a message. pictureDifference compares two decoded pictures colour by colour
 * through rgb.
 */
#include "png_reading.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t bigEndian(const std::uint8_t* p) {
    // Most significant byte first, the order PNG uses for chunk lengths and CRCs and zlib for its
    // Adler-32; bytes 00 00 00 0D give 13.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// CRC-32 bit by bit, as the PNG standard's sample code computes it.
std::uint32_t slowCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Reads a deflate stream bit by bit, as the format describes it: bits from
// the least significant end of each byte, Huffman codes from their first bit.
struct BitReader {
    // Held by reference, so the vector must outlive the reader.
    const std::vector<std::uint8_t>& bytes;
    // `bit` is the next bit to read within bytes[at], 0 to 7.
    std::size_t at;  // byte
    int bit = 0;
    // Once set, it stays set; that read and every later one return 0, so callers check it after
    // decoding.
    bool overrun = false;
    unsigned take(int count) {
        unsigned value = 0;
        for (int k = 0; k < count; ++k) {
            if (at >= bytes.size()) {
                overrun = true;
                return 0;
            }
            // The k-th bit read becomes bit k of the result, so multi-bit fields come out least
            // significant bit first, as deflate stores its header fields and extra bits.
            value |= ((bytes[at] >> bit) & 1u) << k;
            if (++bit == 8) bit = 0, ++at;
        }
        return value;
    }
};

// A canonical Huffman code from its code lengths: how many codes of each
// length, and the symbols in code order.
struct Huffman {
    int count[16] = {};
    std::vector<int> symbols;
    explicit Huffman(const std::vector<int>& lengths) {
        // Lengths must be below 16; zeroing count[0] keeps unused symbols from taking codes.
        for (int length : lengths) ++count[length];
        count[0] = 0;
        int offsets[16] = {};
        // offsets[n] is where the symbols of length n start in `symbols`, which ends up sorted by
        // length and then by symbol, the canonical order. Example: lengths {2,1,3,3} give symbols
        // {1,0,2,3}.
        for (int length = 1; length < 16; ++length)
            offsets[length] = offsets[length - 1] + count[length - 1];
        symbols.resize(lengths.size());
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
            if (lengths[symbol] != 0)
                symbols[offsets[lengths[symbol]]++] = static_cast<int>(symbol);
    }
    // Bits are read most significant first. `first` is the first code of the current length, and
    // `index` is the number of symbols with shorter codes. With the example above, the bits 1,1,0
    // give code 6 at length 3 with first = 6, so the result is symbols[2] = 2. The result is -1
    // when no code of up to 15 bits matches.
    int decode(BitReader& in) const {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length < 16; ++length) {
            code |= static_cast<int>(in.take(1));
            if (code - first < count[length]) return symbols[index + code - first];
            index += count[length];
            first = (first + count[length]) << 1;
            code <<= 1;
        }
        return -1;
    }
};

// Inflates the deflate stream from zlib[at]: stored blocks and blocks with
// the fixed codes (what the writer emits; dynamic codes are refused). Sets
// `at` past the stream; an empty text on success, else what is wrong.
std::string inflate(const std::vector<std::uint8_t>& zlib, std::size_t& at,
                    std::vector<std::uint8_t>& out) {
    // The deflate format's base values and extra-bit counts for length symbols 257 to 285 and for
    // distance codes 0 to 29.
    static const int lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int distanceBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    std::vector<int> literalLengths(288), distanceLengths(30, 5);
    // The fixed literal and length code: symbols 0–143 take 8 bits, 144–255 take 9, 256–279 take
    // 7, and 280–287 take 8; every distance code takes 5 bits.
    for (int v = 0; v < 288; ++v) literalLengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    const Huffman fixedLiterals(literalLengths), fixedDistances(distanceLengths);

    // The stream must start on a byte boundary, because the reader starts at bit 0 of zlib[at].
    BitReader in{zlib, at};
    for (bool final = false; !final;) {
        final = in.take(1) != 0;
        const unsigned type = in.take(2);
        if (type == 0) {
            // Stored data starts on a byte boundary, so the rest of the current byte is dropped.
            // LEN and NLEN follow, each 16 bits with the low byte first, and NLEN must be LEN with
            // every bit inverted (LEN 5 needs NLEN 0xFFFA).
            if (in.bit != 0) in.bit = 0, ++in.at;
            if (in.at + 4 > zlib.size()) return "deflate stream cut off";
            const unsigned length = zlib[in.at] | zlib[in.at + 1] << 8;
            const unsigned complement = zlib[in.at + 2] | zlib[in.at + 3] << 8;
            if ((length ^ 0xFFFF) != complement || in.at + 4 + length > zlib.size())
                return "bad stored block";
            out.insert(out.end(), zlib.begin() + static_cast<std::ptrdiff_t>(in.at + 4),
                       zlib.begin() + static_cast<std::ptrdiff_t>(in.at + 4 + length));
            // Skipping whole bytes keeps `bit` at 0 for the next block header.
            in.at += 4 + length;
            continue;
        }
        // Dynamic codes (type 2) and the reserved type 3 are refused.
        if (type != 1)
            return "block type " + std::to_string(type) + " (only stored and fixed codes expected)";
        for (;;) {
            const int symbol = fixedLiterals.decode(in);
            if (in.overrun) return "deflate stream cut off";
            // Symbols 286 and 287 have fixed codes but no meaning, so they fail here.
            if (symbol < 0 || symbol > 285) return "bad literal or length code";
            if (symbol < 256) {
                out.push_back(static_cast<std::uint8_t>(symbol));
                continue;
            }
            if (symbol == 256) break;
            // Example: symbol 265 has base 11 and one extra bit, so it copies 11 or 12 bytes.
            const int length =
                lengthBase[symbol - 257] + static_cast<int>(in.take(lengthExtra[symbol - 257]));
            const int code = fixedDistances.decode(in);
            // Five bits can give codes 30 and 31, which have no distance.
            if (code < 0 || code > 29) return "bad distance code";
            const std::size_t distance = static_cast<std::size_t>(
                distanceBase[code] + static_cast<int>(in.take(distanceExtra[code])));
            // A short read returns 0 and yields a plausible number, so the flag is checked once
            // both extra-bit reads are done.
            if (in.overrun) return "deflate stream cut off";
            if (distance > out.size()) return "distance before the start of the data";
            // Copying one byte at a time lets a distance shorter than the length repeat bytes just
            // written: after "a", distance 1 with length 4 gives "aaaaa".
            for (int k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
        }
    }
    // Rounding up past a partly read byte leaves `at` on the Adler-32 that follows the stream.
    if (in.bit != 0) ++in.at;
    at = in.at;
    return "";
}

PngPicture failed(PngPicture picture, const std::string& problem) {
    picture.ok = false;
    picture.problem = problem;
    return picture;
}

}  // namespace

// No bounds check, so x and y must lie inside the picture. An indexed pixel with entry 2 takes
// palette bytes 6, 7 and 8.
std::uint32_t PngPicture::rgb(int x, int y) const {
    if (truecolour) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
    const std::uint8_t entry = pixels[static_cast<std::size_t>(y) * width + x];
    return std::uint32_t{palette[entry * 3]} << 16 | std::uint32_t{palette[entry * 3 + 1]} << 8 |
           palette[entry * 3 + 2];
}

PngPicture decodePng(const std::vector<std::uint8_t>& png) {
    PngPicture out;
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0)
        return failed(out, "no PNG signature");
    std::vector<std::uint8_t> zlib, header;
    bool ended = false;
    std::size_t at = 8;
    while (!ended) {
        // A chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, hence 12 bytes
        // beyond the data.
        if (at + 12 > png.size()) return failed(out, "cut off before IEND");
        const std::uint32_t length = bigEndian(&png[at]);
        if (at + 12 + length > png.size()) return failed(out, "chunk runs past the end");
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        // The CRC covers the type and the data but not the length field.
        if (bigEndian(&png[at + 8 + length]) != slowCrc(&png[at + 4], 4 + length))
            return failed(out, "bad CRC in " + type);
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        // A repeated IHDR or PLTE replaces the earlier one, while IDAT data is appended in order,
        // since one zlib stream may be split over several chunks. Other chunk types are only
        // CRC-checked.
        if (type == "IHDR") header.assign(data, data + length);
        if (type == "PLTE") out.palette.assign(data, data + length);
        if (type == "IDAT") zlib.insert(zlib.end(), data, data + length);
        if (type == "pHYs") {
            if (length != 9) return failed(out, "pHYs of other than 9 bytes");
            out.pixelsPerUnitX = bigEndian(&png[at + 8]);
            out.pixelsPerUnitY = bigEndian(&png[at + 12]);
            // Two 4-byte counts and a unit byte, which is why exactly 9 bytes are required.
            out.unit = png[at + 16];
        }
        ended = type == "IEND";
        at += 12 + length;
    }
    // The loop stops right after IEND, so anything left over is an error.
    if (at != png.size()) return failed(out, "bytes after IEND");
    if (header.size() != 13) return failed(out, "no IHDR");
    out.width = bigEndian(header.data());
    out.height = bigEndian(header.data() + 4);
    // IHDR byte 8 is the bit depth and byte 9 the colour type: 2 for truecolour, 3 for indexed.
    out.truecolour = header[9] == 2;
    if (header[8] != 8 || (header[9] != 3 && !out.truecolour))
        return failed(out, "neither 8-bit indexed colour nor 8-bit truecolour");
    // 768 bytes are 256 entries of 3 bytes each, so any 8-bit index has an entry.
    if (!out.truecolour && out.palette.size() != 768)
        return failed(out, "palette of other than 256 entries");
    // The two header bytes, read as one big-endian number, must be a multiple of 31, and the low
    // nibble of the first byte must be 8. Example: 0x78 0x01 gives 30721 = 31 × 991. Six bytes is
    // the least room for the header plus the 4-byte Adler-32.
    if (zlib.size() < 6 || (zlib[0] * 256 + zlib[1]) % 31 != 0 || (zlib[0] & 15) != 8)
        return failed(out, "bad zlib header");

    std::vector<std::uint8_t> data;
    std::size_t z = 2;
    if (const std::string problem = inflate(zlib, z, data); !problem.empty())
        return failed(out, problem);
    // Exactly the 4-byte Adler-32 may follow the deflate stream.
    if (z + 4 != zlib.size()) return failed(out, "bytes after the deflate stream");
    // Both sums are kept modulo 65521 after every byte and compared as b << 16 | a. A single byte
    // 1 gives a = 2 and b = 2, that is 0x00020002.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    if (bigEndian(&zlib[z]) != (b << 16 | a)) return failed(out, "bad Adler-32");
    // Each scanline is one filter byte plus rowBytes. A truecolour picture 4 wide and 2 high needs
    // (12 + 1) × 2 = 26 bytes.
    const std::size_t rowBytes = std::size_t{out.width} * (out.truecolour ? 3 : 1);
    if (data.size() != (rowBytes + 1) * out.height)
        return failed(out, "scanlines of the wrong size");
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint8_t* line = &data[y * (rowBytes + 1)];
        // Only filter type 0 is accepted, so the remaining bytes are the pixels as they stand.
        if (line[0] != 0) return failed(out, "scanline filter other than none");
        out.pixels.insert(out.pixels.end(), line + 1, line + 1 + rowBytes);
    }
    out.ok = true;
    return out;
}

PngPicture readPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file fails with its path; reading is otherwise left entirely to decodePng.
    if (!in) return failed(PngPicture{}, "cannot open " + path);
    return decodePng({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

std::string identifyProgram() {
    // Only these two fixed locations are tried; PATH is not searched.
    for (const char* candidate : {"/usr/bin/identify", "/usr/local/bin/identify"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return "";
}

std::string pictureDifference(const PngPicture& a, const PngPicture& b) {
    // The first failed picture's problem wins, a's before b's.
    if (!a.ok || !b.ok) return !a.ok ? a.problem : b.problem;
    if (a.width != b.width || a.height != b.height)
        return std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    long differing = 0;
    for (int y = 0; y < static_cast<int>(a.height); ++y)
        for (int x = 0; x < static_cast<int>(a.width); ++x)
            if (a.rgb(x, y) != b.rgb(x, y)) ++differing;
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ";
}
