#include "png_reading.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t bigEndian(const std::uint8_t* p) {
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

PngPicture failed(PngPicture picture, const std::string& problem) {
    picture.ok = false;
    picture.problem = problem;
    return picture;
}

}  // namespace

std::uint32_t PngPicture::rgb(int x, int y) const {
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
        if (at + 12 > png.size()) return failed(out, "cut off before IEND");
        const std::uint32_t length = bigEndian(&png[at]);
        if (at + 12 + length > png.size()) return failed(out, "chunk runs past the end");
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (bigEndian(&png[at + 8 + length]) != slowCrc(&png[at + 4], 4 + length))
            return failed(out, "bad CRC in " + type);
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IHDR") header.assign(data, data + length);
        if (type == "PLTE") out.palette.assign(data, data + length);
        if (type == "IDAT") zlib.insert(zlib.end(), data, data + length);
        ended = type == "IEND";
        at += 12 + length;
    }
    if (at != png.size()) return failed(out, "bytes after IEND");
    if (header.size() != 13) return failed(out, "no IHDR");
    out.width = bigEndian(header.data());
    out.height = bigEndian(header.data() + 4);
    if (header[8] != 8 || header[9] != 3) return failed(out, "not 8-bit indexed colour");
    if (out.palette.size() != 768) return failed(out, "palette of other than 256 entries");
    if (zlib.size() < 6 || (zlib[0] * 256 + zlib[1]) % 31 != 0 || (zlib[0] & 15) != 8)
        return failed(out, "bad zlib header");

    std::vector<std::uint8_t> data;
    std::size_t z = 2;
    for (bool final = false; !final;) {
        if (z + 5 > zlib.size()) return failed(out, "deflate stream cut off");
        final = (zlib[z] & 1) != 0;
        if ((zlib[z] & 6) != 0) return failed(out, "compressed block (only stored ones expected)");
        const unsigned length = zlib[z + 1] | zlib[z + 2] << 8;
        const unsigned complement = zlib[z + 3] | zlib[z + 4] << 8;
        if ((length ^ 0xFFFF) != complement || z + 5 + length > zlib.size())
            return failed(out, "bad stored block");
        data.insert(data.end(), zlib.begin() + z + 5, zlib.begin() + z + 5 + length);
        z += 5 + length;
    }
    if (z + 4 != zlib.size()) return failed(out, "bytes after the deflate stream");
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    if (bigEndian(&zlib[z]) != (b << 16 | a)) return failed(out, "bad Adler-32");
    if (data.size() != static_cast<std::size_t>(out.width + 1) * out.height)
        return failed(out, "scanlines of the wrong size");
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint8_t* line = &data[y * (out.width + 1)];
        if (line[0] != 0) return failed(out, "scanline filter other than none");
        out.pixels.insert(out.pixels.end(), line + 1, line + 1 + out.width);
    }
    out.ok = true;
    return out;
}

PngPicture readPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return failed(PngPicture{}, "cannot open " + path);
    return decodePng({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

std::string identifyProgram() {
    for (const char* candidate : {"/usr/bin/identify", "/usr/local/bin/identify"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return "";
}
