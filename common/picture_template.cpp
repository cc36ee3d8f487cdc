// Picture-template printing. A number is taken at its exact value (a float at
// its exact stored binary value), rounded to 16 significant digits and then to
// the field's decimals, both half away from zero, and laid out right-aligned in
// the field. A number too wide for its field is printed in full behind a "%",
// or in exponent form when it exceeds the field by more than three positions.
#include "common/picture_template.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vok {

namespace {

constexpr int significantDigits = 16;

// A decimal number: 0.d1d2d3... × 10^integerDigits, digits without leading or
// trailing zeros (empty for zero).
struct Decimal {
    bool negative = false;
    std::string digits;
    int integerDigits = 0;
};

void stripTrailingZeros(Decimal& number) {
    while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
    if (number.digits.empty()) number.integerDigits = 0;
}

// Keeps the first `keep` digits (counted from the first significant one; may
// be zero or negative), rounding half away from zero on the magnitude.
void roundToDigits(Decimal& number, int keep) {
    if (number.digits.empty() || static_cast<int>(number.digits.size()) <= keep) return;
    if (keep < 0) {
        number.digits.clear();
        number.integerDigits = 0;
        return;
    }
    const bool up = number.digits[static_cast<std::size_t>(keep)] >= '5';
    number.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int index = keep - 1;
        while (index >= 0 && number.digits[static_cast<std::size_t>(index)] == '9') {
            number.digits[static_cast<std::size_t>(index)] = '0';
            --index;
        }
        if (index >= 0) {
            ++number.digits[static_cast<std::size_t>(index)];
        } else {
            // All nines (or nothing kept): the value becomes the next power of ten.
            number.digits.insert(number.digits.begin(), '1');
            ++number.integerDigits;
        }
    }
    stripTrailingZeros(number);
}

Decimal exactDecimal(float value) {
    Decimal number;
    number.negative = std::signbit(value);
    if (value == 0.0f) return number;
    // Every float is exactly representable with far fewer than 120 significant
    // digits, so this conversion is exact (the tail is zeros).
    std::array<char, 160> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                      std::fabs(static_cast<double>(value)), std::chars_format::scientific, 120);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') number.digits.push_back(text[i]);
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    number.integerDigits = exponent + 1;
    stripTrailingZeros(number);
    return number;
}

Decimal exactDecimal(std::int64_t value) {
    Decimal number;
    number.negative = value < 0;
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude == 0) return number;
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    number.digits.assign(buffer.data(), result.ptr);
    number.integerDigits = static_cast<int>(number.digits.size());
    stripTrailingZeros(number);
    return number;
}

// Digit at decimal place `place` (0 = the first digit of the integer part
// counted from the left of all integerDigits), '0' outside the stored digits.
char digitAt(const Decimal& number, int place) {
    if (place < 0 || place >= static_cast<int>(number.digits.size())) return '0';
    return number.digits[static_cast<std::size_t>(place)];
}

std::string integerPart(const Decimal& number) {
    std::string text;
    for (int place = 0; place < number.integerDigits; ++place)
        text.push_back(digitAt(number, place));
    return text;
}

std::string decimalPart(const Decimal& number, int decimals) {
    std::string text;
    for (int i = 0; i < decimals; ++i) text.push_back(digitAt(number, number.integerDigits + i));
    return text;
}

struct Field {
    std::size_t start = 0;
    std::size_t end = 0;
    bool numeric = true;
    bool hasPoint = false;
    int integerPositions = 0;
    int decimals = 0;
};

bool fieldStartsAt(std::string_view text, std::size_t at) {
    const char c = text[at];
    return c == '#' || c == '&' || (c == '.' && at + 1 < text.size() && text[at + 1] == '#');
}

std::size_t nextFieldStart(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (fieldStartsAt(text, at)) return at;
    }
    return text.size();
}

Field fieldAt(std::string_view text, std::size_t start) {
    Field field;
    field.start = start;
    if (text[start] == '&') {
        field.numeric = false;
        field.end = start + 1;
        return field;
    }
    std::size_t at = start;
    for (; at < text.size(); ++at) {
        if (text[at] == '#') {
            (field.hasPoint ? field.decimals : field.integerPositions) += 1;
        } else if (text[at] == '.' && !field.hasPoint) {
            field.hasPoint = true;
        } else {
            break;
        }
    }
    field.end = at;
    return field;
}

void appendExponent(int exponent, std::string& out) {
    out += "E+";
    if (exponent >= 10) out += '%';
    out += std::to_string(exponent);
}

// The exponent form: the mantissa fills the field's positions (behind the sign
// position) and the exponent follows as E+n.
void renderExponentForm(Decimal number, const Field& field, std::string& out) {
    const int mantissaIntegerDigits = field.integerPositions >= 2 ? field.integerPositions - 1 : 0;
    int exponent = number.integerDigits - mantissaIntegerDigits;
    number.integerDigits = mantissaIntegerDigits;
    roundToDigits(number, mantissaIntegerDigits + field.decimals);
    if (number.integerDigits > mantissaIntegerDigits) {  // rounding carried into a new digit
        number.integerDigits = mantissaIntegerDigits;
        ++exponent;
    }
    if (field.integerPositions >= 2) {
        out += number.negative ? '-' : ' ';
        out += integerPart(number);
    } else if (field.integerPositions == 1) {
        out += number.negative ? '-' : '0';
    } else if (number.negative) {
        out += '-';
    }
    if (field.hasPoint) {
        out += '.';
        out += decimalPart(number, field.decimals);
    }
    appendExponent(exponent, out);
}

void renderNumber(Decimal number, const Field& field, std::string& out) {
    roundToDigits(number, significantDigits);
    const Decimal exact = number;
    roundToDigits(number, number.integerDigits + field.decimals);

    const std::string sign = number.negative ? "-" : "";
    const std::string digits = integerPart(number);
    std::string integerText = sign + digits;
    if (digits.empty() && static_cast<int>(sign.size()) < field.integerPositions)
        integerText += '0';
    std::string decimals;
    if (field.hasPoint) {
        decimals += '.';
        decimals += decimalPart(number, field.decimals);
    }

    const int needed = static_cast<int>(integerText.size());
    if (needed <= field.integerPositions) {
        out.append(static_cast<std::size_t>(field.integerPositions - needed), ' ');
        out += integerText;
        out += decimals;
        return;
    }
    out += '%';
    if (static_cast<int>(sign.size() + digits.size()) <= field.integerPositions + 3) {
        out += sign;
        out += digits;
        out += decimals;
        return;
    }
    renderExponentForm(exact, field, out);
}

// Infinities and NaNs have no digits to show; they are marked like an overflow.
void renderNonFinite(float value, std::string& out) {
    out += '%';
    if (std::isnan(value)) {
        out += "NaN";
    } else {
        out += value < 0 ? "-Inf" : "Inf";
    }
}

std::string plainText(float value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

enum class ValueKind { Real, Integer, Text };

struct Value {
    ValueKind kind;
    float real = 0.0f;
    std::int64_t integer = 0;
    std::string_view text;
};

void renderValue(const Value& value, const Field& field, std::string& out) {
    if (value.kind == ValueKind::Text) {
        out += value.text;  // a text is shown whole, whatever the field
        return;
    }
    if (!field.numeric) {  // a number handed to a text field: shown plainly
        out +=
            value.kind == ValueKind::Real ? plainText(value.real) : std::to_string(value.integer);
        return;
    }
    if (value.kind == ValueKind::Real) {
        if (!std::isfinite(value.real)) {
            renderNonFinite(value.real, out);
            return;
        }
        renderNumber(exactDecimal(value.real), field, out);
    } else {
        renderNumber(exactDecimal(value.integer), field, out);
    }
}

void printLiteralToNextField(PictureTemplate& state, std::string& out) {
    const std::size_t next = nextFieldStart(state.text, state.position);
    out.append(state.text, state.position, next - state.position);
    state.position = next;
}

void putValue(PictureTemplate& state, const Value& value, FieldEnding ending, std::string& out) {
    state.active = true;
    if (state.position >= state.text.size()) state.position = 0;
    printLiteralToNextField(state, out);
    if (state.position < state.text.size()) {
        const Field field = fieldAt(state.text, state.position);
        renderValue(value, field, out);
        state.position = field.end;
        printLiteralToNextField(state, out);
    } else {
        // A template without any field: the value follows its literal text.
        Field none;
        none.numeric = false;
        renderValue(value, none, out);
    }
    if (ending == FieldEnding::LastNewLine) {
        out += '\n';
        state.active = false;
    }
}

}  // namespace

void beginTemplate(PictureTemplate& state, std::string_view text) {
    state.text.assign(text);
    state.position = 0;
    state.active = true;
}

void putReal(PictureTemplate& state, float value, FieldEnding ending, std::string& out) {
    putValue(state, Value{ValueKind::Real, value, 0, {}}, ending, out);
}

void putInteger(PictureTemplate& state, std::int64_t value, FieldEnding ending, std::string& out) {
    putValue(state, Value{ValueKind::Integer, 0.0f, value, {}}, ending, out);
}

void putText(PictureTemplate& state, std::string_view text, FieldEnding ending, std::string& out) {
    putValue(state, Value{ValueKind::Text, 0.0f, 0, text}, ending, out);
}

void endTemplate(PictureTemplate& state, std::string& out) {
    if (state.active) printLiteralToNextField(state, out);
    state.active = false;
}

std::string renderStatement(std::string_view text, float value) {
    PictureTemplate state;
    std::string out;
    beginTemplate(state, text);
    putReal(state, value, FieldEnding::Continue, out);
    endTemplate(state, out);
    return out;
}

}  // namespace vok
