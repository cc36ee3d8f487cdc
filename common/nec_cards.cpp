// The GN, FR and XQ cards of a block, in NEC-2's columns.
#include "common/nec_cards.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vok {

namespace {

// A real field is ten columns; its number takes at most nine of them, so one
// blank always separates it from the field before.
constexpr int realFieldColumns = 10;
constexpr int realTextChars = realFieldColumns - 1;

// The card name in columns 1-2 and the four integers in 3-5, 6-10, 11-15 and 16-20.
void appendCardHead(std::string& out, const char* name, int i1, int i2, int i3, int i4) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%3d%5d%5d%5d", name, i1, i2, i3, i4);
    out += text;
}

// "-0.000" reads as 0 everywhere, but looks like a sign where there is none.
void dropSignOfZero(std::string& text) {
    if (text.empty() || text[0] != '-') return;
    for (const char c : text)
        if (c >= '1' && c <= '9') return;
    text.erase(0, 1);
}

std::string fixedText(double value, int decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    dropSignOfZero(result);
    return result;
}

// The digits after the point in the shortest fixed text that reads back as
// the float `value` (7.1 for 7.1f, not 7.0999999).
int shortestDecimals(float value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    const std::string_view digits(text, static_cast<std::size_t>(end - text));
    const std::size_t point = digits.find('.');
    return point == std::string_view::npos ? 0 : static_cast<int>(digits.size() - point - 1);
}

}  // namespace

bool readNecGround(std::string_view text, NecGround& ground) {
    if (text == "0") {
        ground = NecGround::ReflectionCoefficient;
        return true;
    }
    if (text == "2") {
        ground = NecGround::SommerfeldNorton;
        return true;
    }
    return false;
}

std::string necRealField(double value, int decimals, bool shortest) {
    assert(std::isfinite(value));
    // Decimals beyond those asked for (a frequency such as 14.0125) are given
    // up first when the field is short of room.
    const int wanted =
        shortest ? std::max(decimals, shortestDecimals(static_cast<float>(value))) : decimals;
    std::string text;
    for (int d = wanted; d >= decimals; --d) {
        text = fixedText(value, d);
        if (static_cast<int>(text.size()) <= realTextChars) break;
    }
    // A number too large for its decimals in nine columns takes the exponent
    // form, with as many digits as fit ("1.235E+05"), the point always written.
    if (static_cast<int>(text.size()) > realTextChars) {
        char exponent[64];
        for (int digits = 3; digits >= 0; --digits) {
            std::snprintf(exponent, sizeof exponent, "%#.*E", digits, value);
            if (static_cast<int>(std::string_view(exponent).size()) <= realTextChars) break;
        }
        text = exponent;
    }
    return std::string(static_cast<std::size_t>(realFieldColumns) - text.size(), ' ') + text;
}

void appendNecBlock(std::string& out, NecGround ground, float frequencyMhz, double permittivity,
                    double conductivityMsPerM) {
    appendCardHead(out, "GN", static_cast<int>(ground), 0, 0, 0);
    out += necRealField(permittivity, 3);
    out += necRealField(conductivityMsPerM / 1000.0, 6);
    out += '\n';
    // One frequency (a step count of 1, linear stepping) with a step of 0.
    appendCardHead(out, "FR", 0, 1, 0, 0);
    out += necRealField(frequencyMhz, 3, true);
    out += necRealField(0.0, 3);
    out += '\n';
    out += "XQ\n";
}

}  // namespace vok
