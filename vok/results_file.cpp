#include "vok/results_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/printable_name.h"

namespace vok {

namespace {

constexpr std::uint64_t powersOfTen[] = {1,         10,         100,         1000,
                                         10000,     100000,     1000000,     10000000,
                                         100000000, 1000000000, 10000000000, 100000000000};

// "%.7g" of a value that it writes without an exponent (decimal exponent -4 ...
// 6), worked out exactly on the value's binary digits; 0 when the value needs
// the general conversion (zero, an exponent form, infinity, NaN).
std::size_t formatFixedSevenDigits(double value, char* out) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 0.0001 && magnitude < 10000000.0)) return 0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // value = mantissa * 2^-shift; the range above keeps shift within 29 ... 66.
    const std::uint64_t mantissa =
        (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7ff);

    // Decimal exponent: a first guess from the magnitude, settled on the digits.
    static constexpr double decimalPowers[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1,
                                               1e2,  1e3,  1e4,  1e5,  1e6};
    int exponent = 6;
    while (exponent > -4 && magnitude < decimalPowers[exponent + 4]) --exponent;
    unsigned __int128 scaled = 0;
    std::uint64_t digits = 0;
    for (;;) {
        scaled = static_cast<unsigned __int128>(mantissa) * powersOfTen[6 - exponent];
        digits = static_cast<std::uint64_t>(scaled >> shift);
        if (digits < 1000000 && exponent > -5) {
            --exponent;
        } else if (digits >= 10000000 && exponent < 6) {
            ++exponent;
        } else {
            break;
        }
    }
    if (digits < 1000000 || digits >= 10000000) return 0;
    // Round to nearest, ties to even, on the exact remainder.
    const unsigned __int128 remainder = scaled - (static_cast<unsigned __int128>(digits) << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (digits & 1) != 0)) ++digits;
    if (digits == 10000000) {
        digits = 1000000;
        ++exponent;
    }
    if (exponent < -4 || exponent > 6) return 0;

    // The seven digits, then the point placed and trailing fraction zeros dropped.
    char seven[7];
    auto rest = static_cast<std::uint32_t>(digits);
    for (int k = 6; k >= 0; --k) {
        seven[k] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    int used = 7;  // without trailing zeros after the point
    while (used > exponent + 1 && seven[used - 1] == '0') --used;
    std::size_t n = 0;
    if (value < 0) out[n++] = '-';
    if (exponent < 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int z = -1; z > exponent; --z) out[n++] = '0';
    }
    for (int k = 0; k < used; ++k) {
        if (k == exponent + 1 && exponent >= 0) out[n++] = '.';
        out[n++] = seven[k];
    }
    out[n] = '\0';
    return n;
}

}  // namespace

std::size_t formatResultNumber(double value, char* out) {
    if (const std::size_t n = formatFixedSevenDigits(value, out); n != 0) return n;
    char text[resultNumberChars];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
    std::size_t length = static_cast<std::size_t>(result.ptr - text);
    // The exponent gets at least three digits: 1.5e-05 becomes 1.5e-005.
    const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
    std::size_t n = 0;
    if (e == nullptr) {
        std::memcpy(out, text, length);
        n = length;
    } else {
        const std::size_t mantissa = static_cast<std::size_t>(e - text) + 2;  // through the sign
        const std::size_t digits = length - mantissa;
        std::memcpy(out, text, mantissa);
        n = mantissa;
        for (std::size_t pad = digits; pad < 3; ++pad) out[n++] = '0';
        std::memcpy(out + n, text + mantissa, digits);
        n += digits;
    }
    out[n] = '\0';
    return n;
}

std::string formatResultNumber(double value) {
    char text[resultNumberChars];
    return std::string(text, formatResultNumber(value, text));
}

std::size_t formatFrequencyText(double frequencyMhz, char* out) {
    const double hertz = wholeHertz(frequencyMhz);
    if (!std::isfinite(hertz)) {
        const char* text = std::isnan(hertz) ? "nan" : hertz > 0 ? "inf" : "-inf";
        const std::size_t n = std::strlen(text);
        std::memcpy(out, text, n + 1);
        return n;
    }
    // t: the digits of the hertz value, left-padded with "0" to seven characters.
    char t[resultsLineChars];
    std::memset(t, '0', 7);
    char digits[resultsLineChars];
    const double magnitude = std::fabs(hertz);
    const char* end =
        magnitude < 9223372036854775808.0
            ? std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(magnitude))
                  .ptr
            // Beyond 64 bits the double is a whole number: write all its digits.
            : std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 0)
                  .ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    const std::size_t length = count < 7 ? 7 : count;
    std::memcpy(t + length - count, digits, count);

    std::size_t n = 0;
    if (hertz < 0) out[n++] = '-';
    std::memcpy(out + n, t, length - 6);
    n += length - 6;
    out[n++] = '.';
    std::memcpy(out + n, t + length - 6, 6);
    n += 6;
    out[n] = '\0';
    return n;
}

std::size_t formatResultsLine(const Sweep& sweep, int index, char* out) {
    std::size_t n = formatFrequencyText(sweep.frequency[index], out);
    out[n++] = ',';
    n += formatResultNumber(sweep.permittivity[index], out + n);
    out[n++] = ',';
    n += formatResultNumber(sweep.conductivity[index], out + n);
    out[n++] = '\r';
    out[n++] = '\n';
    out[n] = '\0';
    return n;
}

std::string unfitPointsText(const Sweep& sweep) {
    std::string text;
    char line[resultsLineChars];
    for (int i = 0; i <= sweep.lastIndex; ++i) {
        if (soilFits(sweep, i)) continue;
        text += std::to_string(i + 1);
        text += ',';
        text.append(line, formatFrequencyText(sweep.frequency[i], line));
        text += "\r\n";
    }
    return text;
}

bool writeResults(std::FILE* file, const Sweep& sweep) {
    char line[resultsLineChars];
    for (int i = 0; i <= sweep.lastIndex; ++i) {
        const std::size_t n = formatResultsLine(sweep, i, line);
        if (std::fwrite(line, 1, n, file) != n) return false;
    }
    return std::fflush(file) == 0 && !std::ferror(file);
}

namespace {

std::string quoted(const std::string& path) {
    return "'" + printableName(path) + "'";
}

std::string failure(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + quoted(path) + ": " + std::strerror(error);
}

// Writes the results to an open descriptor; 0 or the errno of the first
// failure. Lines are gathered in blocks of some tens of kilobytes, so a sweep
// takes a handful of writes.
int writeLines(int descriptor, const void* content) {
    const Sweep& sweep = *static_cast<const Sweep*>(content);
    constexpr std::size_t blockBytes = 1 << 15;
    char block[blockBytes];
    std::size_t used = 0;
    int error = 0;
    for (int i = 0; i <= sweep.lastIndex && error == 0; ++i) {
        if (blockBytes - used < resultsLineChars) {
            error = writeFully(descriptor, block, used);
            used = 0;
        }
        used += formatResultsLine(sweep, i, block + used);
    }
    if (error == 0) error = writeFully(descriptor, block, used);
    return error;
}

bool saveFile(const std::string& path, ContentWriter write, const void* content,
              Durability durability, std::string& error) {
    ReplaceFailure problem;
    switch (replaceFile(path, write, content, durability, problem)) {
        case ReplaceOutcome::Replaced:
            return true;
        case ReplaceOutcome::NotRegular:
            // A device, a pipe or a descriptor's name (/dev/stdout) is written as it is.
            if (writeAsItIs(path, write, content, problem)) return true;
            break;
        case ReplaceOutcome::WriteProtected:
        case ReplaceOutcome::Failed:
            break;
    }
    error = failure((std::string("cannot ") + problem.action).c_str(), path, problem.error);
    return false;
}

}  // namespace

bool saveResultsFile(const std::string& path, const Sweep& sweep, std::string& error,
                     Durability durability) {
    return saveFile(path, writeLines, &sweep, durability, error);
}

bool saveNewResultsFile(const std::string& path, const Sweep& sweep, std::string& error) {
    ReplaceFailure problem;
    if (createNewFile(path, writeLines, &sweep, Durability::KeptOutsideTemporary, problem) ==
        ReplaceOutcome::Replaced)
        return true;
    error = failure((std::string("cannot ") + problem.action).c_str(), path, problem.error);
    return false;
}

bool saveFileContent(const std::string& path, ContentWriter write, const void* content,
                     std::string& error) {
    return saveFile(path, write, content, Durability::KeptOutsideTemporary, error);
}

}  // namespace vok
