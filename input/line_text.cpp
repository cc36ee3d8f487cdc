#include "input/line_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vok {

namespace {

// Small enough that the first fill of a fresh buffer costs few page faults, large
// enough that a file of 8192 points takes some twenty reads.
constexpr std::size_t chunkBytes = 1 << 14;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whole numbers up to 2^53 and powers of ten up to 1e22 are exact doubles.
constexpr std::uint64_t exactIntegerLimit = std::uint64_t{1} << 53;
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether eight bytes hold a tab, a comma or a "!" (bytes equal to one of them
// turn to zero under the XOR; the subtraction finds a zero byte exactly).
bool hasSpecialByte(const char* text) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    std::uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    std::uint64_t found = 0;
    for (const unsigned char special : {'\t', ',', '!'}) {
        const std::uint64_t x = word ^ (ones * special);
        found |= (x - ones) & ~x & highs;
    }
    return found != 0;
}

// Whether the eight characters are all digits; if so, their value.
bool eightDigits(const char* text, std::uint64_t& value) {
    if constexpr (std::endian::native != std::endian::little) return false;
    std::uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    if ((((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & 0x8080808080808080u) != 0)
        return false;
    // Pairs, then fours, then all eight (the first character is the lowest byte).
    word -= 0x3030303030303030u;
    word = word * 10 + (word >> 8);
    value = (((word & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
             (((word >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
            32;
    return true;
}

bool refill(TextFile& file) {
    if (file.atEnd) return false;
    if (file.inMemory) {
        const std::size_t left = file.text.size() - file.textOffset;
        if (left == 0) {
            file.atEnd = true;
            file.position = file.filled = 0;
            return false;
        }
        file.window = file.text.data() + file.textOffset;
        file.position = 0;
        file.filled = std::min(left, chunkBytes);
        file.textOffset += file.filled;
        file.bytesRead += static_cast<long long>(file.filled);
        return true;
    }
    for (;;) {
        const ssize_t got = ::read(file.descriptor, file.chunk.data(), file.chunk.size());
        if (got > 0) {
            file.window = file.chunk.data();
            file.position = 0;
            file.filled = static_cast<std::size_t>(got);
            file.bytesRead += got;
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) file.readError = errno;
        file.atEnd = true;
        file.position = file.filled = 0;
        return false;
    }
}

// A number whose value lies outside the double range: infinity when its
// decimal exponent is positive, zero when it is negative (as strtod does).
double outOfRange(const char* first, const char* last, int exponent, bool negative) {
    int magnitude = exponent;
    bool seenPoint = false;
    bool seenNonZero = false;
    for (const char* p = first; p != last && !seenNonZero; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (*p != '0') {
            seenNonZero = true;
        } else if (seenPoint) {
            --magnitude;
        }
    }
    if (!seenPoint) {
        // Integer digits add to the exponent.
        const char* p = first;
        while (p != last && *p == '0') ++p;
        while (p != last && isDigit(*p)) {
            ++magnitude;
            ++p;
        }
    }
    const double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

}  // namespace

namespace {

// The reading state of a freshly opened file or text.
void startReading(TextFile& file) {
    file.position = file.filled = 0;
    file.atEnd = false;
    file.skipLineFeed = false;
    file.readError = 0;
    file.lineTooLong = false;
    file.noProgress = false;
    file.bytesRead = 0;
    file.progressMark = 0;
}

}  // namespace

bool openTextFile(TextFile& file, const char* path) {
    closeTextFile(file);
    // Non-blocking open so that a named pipe without a writer cannot stall the
    // load; reads are blocking again afterwards.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        errno = EISDIR;
        return false;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    if (file.chunk.size() != chunkBytes) file.chunk.resize(chunkBytes);
    file.descriptor = descriptor;
    startReading(file);
    return true;
}

void openTextInMemory(TextFile& file, std::string_view text) {
    closeTextFile(file);
    file.inMemory = true;
    file.text = text;
    file.textOffset = 0;
    startReading(file);
}

void closeTextFile(TextFile& file) {
    if (file.descriptor >= 0) ::close(file.descriptor);
    file.descriptor = -1;
    file.inMemory = false;
    file.text = {};
    file.atEnd = true;
    file.position = file.filled = 0;
}

bool readTextLine(TextFile& file, std::string& line) {
    line.clear();
    if (file.descriptor < 0 && !file.inMemory) return false;
    bool any = false;
    for (;;) {
        if (file.position == file.filled && !refill(file)) {
            file.skipLineFeed = false;
            return any && file.readError == 0;
        }
        if (file.skipLineFeed) {
            file.skipLineFeed = false;
            if (file.window[file.position] == '\n') {
                ++file.position;
                continue;
            }
        }
        any = true;
        const char* start = file.window + file.position;
        const std::size_t available = file.filled - file.position;
        // The line ends at the first LF or CR; CR is searched only up to the LF.
        const void* lf = std::memchr(start, '\n', available);
        const char* end = lf != nullptr ? static_cast<const char*>(lf) : start + available;
        if (const void* cr = std::memchr(start, '\r', static_cast<std::size_t>(end - start))) {
            end = static_cast<const char*>(cr);
        }
        const std::size_t length = static_cast<std::size_t>(end - start);
        if (line.size() + length > maxLineBytes) {
            file.lineTooLong = true;
            closeTextFile(file);
            return false;
        }
        line.append(start, length);
        file.position += length;
        if (file.position < file.filled) {
            const char ending = file.window[file.position++];
            file.skipLineFeed = ending == '\r';
            if (bytesConsumed(file) - file.progressMark > maxBytesWithoutProgress) {
                // A pipe or device that never ends, or a file of nothing usable.
                file.noProgress = true;
                closeTextFile(file);
                return false;
            }
            return true;
        }
    }
}

long long bytesConsumed(const TextFile& file) {
    return file.bytesRead - static_cast<long long>(file.filled - file.position);
}

void markProgress(TextFile& file) {
    file.progressMark = bytesConsumed(file);
}

int cleanLine(std::string& line, FileVariant variant) {
    const char comma = variant == FileVariant::Touchstone ? '.' : ' ';
    bool comment = false;
    const std::size_t length = line.size();
    for (std::size_t i = 0; i < length; ++i) {
        // Eight characters at a time while none of them needs a change.
        while (i + 8 <= length && !hasSpecialByte(line.data() + i)) i += 8;
        if (i == length) break;
        const char c = line[i];
        if (c == '\t') {
            line[i] = ' ';
        } else if (c == ',') {
            line[i] = comma;
        } else if (c == '!') {
            if (i != 0) {
                line.resize(i);
                break;
            }
            comment = true;
        }
    }
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') --end;
    if (comment) return static_cast<int>(end);  // at least 1: the "!" itself
    return end == 0 ? 0 : -1;
}

double takeNumber(const std::string& line, std::size_t& position) {
    const std::size_t length = line.size();
    std::size_t i = std::min(position, length);
    while (i < length && line[i] == ' ') ++i;

    double value = 0.0;
    const char* text = line.data();
    std::size_t p = i;
    bool negative = false;
    if (p < length && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    const std::size_t mantissaStart = p;
    // The digits as a whole number and how many of them follow the point; the
    // number is exact while it has at most 19 significant digits.
    std::size_t digits = 0;
    std::uint64_t whole = 0;
    int significant = 0;
    int fractionDigits = 0;
    const auto addDigit = [&](char c) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (significant == 0 && digit == 0) return;  // leading zeros add nothing
        if (++significant <= 19) whole = whole * 10 + digit;
    };
    // Past the leading zeros, runs of eight digits are taken at once.
    const auto addDigits = [&]() {
        while (p < length && isDigit(text[p])) {
            std::uint64_t eight = 0;
            if (significant > 0 && significant <= 11 && length - p >= 8 &&
                eightDigits(text + p, eight)) {
                whole = whole * 100000000 + eight;
                significant += 8;
                p += 8;
            } else {
                addDigit(text[p++]);
            }
        }
    };
    const std::size_t integerStart = p;
    addDigits();
    digits = p - integerStart;
    if (p < length && text[p] == '.') {
        ++p;
        const std::size_t fractionStart = p;
        addDigits();
        fractionDigits = static_cast<int>(std::min<std::size_t>(p - fractionStart, 1 << 20));
        digits += p - fractionStart;
    }
    if (digits > 0) {
        const std::size_t mantissaEnd = p;
        int exponent = 0;
        if (p < length && (text[p] == 'e' || text[p] == 'E' || text[p] == 'd' || text[p] == 'D')) {
            std::size_t q = p + 1;
            bool negativeExponent = false;
            if (q < length && (text[q] == '+' || text[q] == '-')) {
                negativeExponent = text[q] == '-';
                ++q;
            }
            if (q < length && isDigit(text[q])) {
                long e = 0;
                while (q < length && isDigit(text[q])) {
                    if (e < 100000) e = e * 10 + (text[q] - '0');
                    ++q;
                }
                exponent = static_cast<int>(negativeExponent ? -e : e);
                p = q;
            }
        }
        std::from_chars_result result{};
        double parsed = 0.0;
        const std::size_t mantissaLength = mantissaEnd - mantissaStart;
        char buffer[128];
        const int scale = exponent - fractionDigits;
        if (significant <= 19 && whole <= exactIntegerLimit && scale >= -22 && scale <= 22) {
            // Both the digits and the power of ten are exact doubles, so one
            // multiplication or division rounds correctly: the common case of
            // instrument files, much faster than the general conversion.
            const double digitsValue = static_cast<double>(whole);
            parsed = scale < 0 ? digitsValue / exactPowersOfTen[-scale]
                               : digitsValue * exactPowersOfTen[scale];
        } else if (p == mantissaEnd || text[mantissaEnd] == 'e' || text[mantissaEnd] == 'E') {
            // Mantissa and exponent as std::from_chars knows them (the sign is off).
            result =
                std::from_chars(text + mantissaStart, text + p, parsed, std::chars_format::general);
        } else if (mantissaLength + 16 <= sizeof buffer) {
            // A D exponent: rewritten with E.
            std::memcpy(buffer, text + mantissaStart, mantissaLength);
            char* end = buffer + mantissaLength;
            *end++ = 'e';
            end = std::to_chars(end, buffer + sizeof buffer, exponent).ptr;
            result = std::from_chars(buffer, end, parsed, std::chars_format::scientific);
        } else {
            // An absurdly long digit string: read the mantissa alone, then scale.
            result = std::from_chars(text + mantissaStart, text + mantissaEnd, parsed,
                                     std::chars_format::fixed);
            if (result.ec == std::errc{}) parsed *= std::pow(10.0, exponent);
        }
        if (result.ec == std::errc::result_out_of_range) {
            value = outOfRange(text + mantissaStart, text + mantissaEnd, exponent, negative);
        } else if (result.ec == std::errc{}) {
            value = negative ? -parsed : parsed;
        }
    }

    // The token ends at the next blank; everything scanned so far was part of it.
    while (p < length && text[p] != ' ') ++p;
    position = p;
    return value;
}

double takeNumber(std::string& line) {
    std::size_t position = 0;
    const double value = takeNumber(line, position);
    // Only blanks come before the token.
    std::memset(line.data(), ' ', position);
    return value;
}

void capitalise(std::string& line) {
    for (char& c : line) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

}  // namespace vok
