// Plain decimal numbers at the start of a text.
#include "common/number_text.h"

#include <charconv>

namespace vok {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

double leadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Only plain decimal numbers: no "inf" or "nan" words.
    const bool startsNumber =
        at < text.size() &&
        (isDigit(text[at]) || (text[at] == '.' && at + 1 < text.size() && isDigit(text[at + 1])));
    if (!startsNumber) return 0.0;
    double value = 0.0;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return negative ? -value : value;
}

}  // namespace vok
