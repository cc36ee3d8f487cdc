#include "common/csv_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vok {

namespace {

// 10^0 ... 10^22: every one of them a double exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// value * 10^power, rounded once where the power of ten is exact (|power| <=
// 22) and at most three times beyond: a relative error below 4e-16 either way.
double scaleByPowerOfTen(double value, int power) {
    if (power >= 0) {
        while (power > 22) {
            value *= 1e22;
            power -= 22;
        }
        return value * exactPowersOfTen[power];
    }
    power = -power;
    while (power > 22) {
        value /= 1e22;
        power -= 22;
    }
    return value / exactPowersOfTen[power];
}

char* printfFallback(char* out, float value) {
    return std::to_chars(out, out + 16, value, std::chars_format::general, 9).ptr;
}

}  // namespace

// printf rounds the float's exact binary value to nine digits. A float is a
// double exactly, and scaling it by a power of ten in doubles leaves the
// nine-digit integer within 1e-6 of the exact one; only values that fall that
// close to half way between two integers (or zeros, subnormals and the
// specials) take the exact but slower general conversion.
char* formatFloatNineDigits(char* out, float value) {
    if (!std::isnormal(value)) return printfFallback(out, value);
    double v = value;
    char* text = out;
    if (v < 0) {
        *text++ = '-';
        v = -v;
    }
    // The decimal exponent of the leading digit, from the binary one
    // (log10 2 ~ 1233 / 4096), then corrected by the rounded digits.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int binaryExponent = static_cast<int>((bits >> 23) & 0xff) - 127;
    int exponent = (binaryExponent * 1233) >> 12;
    double scaled = 0;
    for (int tries = 0; tries < 4; ++tries) {
        scaled = scaleByPowerOfTen(v, 8 - exponent);
        // Too close to where the rounded digits gain or lose one to tell.
        if (std::fabs(scaled - 999999999.5) < 1e-6 || std::fabs(scaled - 99999999.5) < 1e-6)
            return printfFallback(out, value);
        if (scaled >= 999999999.5) {
            ++exponent;
        } else if (scaled < 99999999.5) {
            --exponent;
        } else {
            break;
        }
    }
    if (scaled >= 999999999.5 || scaled < 99999999.5) return printfFallback(out, value);
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-6) return printfFallback(out, value);
    auto digits = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);

    char nine[9];
    for (int i = 8; i >= 0; --i) {
        nine[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int significant = 9;  // without the trailing zeros "%g" drops
    while (significant > 1 && nine[significant - 1] == '0') --significant;

    if (exponent < -4 || exponent >= 9) {
        *text++ = nine[0];
        if (significant > 1) {
            *text++ = '.';
            std::memcpy(text, nine + 1, static_cast<std::size_t>(significant - 1));
            text += significant - 1;
        }
        *text++ = 'e';
        *text++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        *text++ = static_cast<char>('0' + magnitude / 10);
        *text++ = static_cast<char>('0' + magnitude % 10);
        return text;
    }
    if (exponent < 0) {
        *text++ = '0';
        *text++ = '.';
        for (int i = -1; i > exponent; --i) *text++ = '0';
        std::memcpy(text, nine, static_cast<std::size_t>(significant));
        return text + significant;
    }
    const int integerDigits = exponent + 1;
    std::memcpy(text, nine, static_cast<std::size_t>(integerDigits));
    text += integerDigits;
    if (significant > integerDigits) {
        *text++ = '.';
        std::memcpy(text, nine + integerDigits,
                    static_cast<std::size_t>(significant - integerDigits));
        text += significant - integerDigits;
    }
    return text;
}

}  // namespace vok
