/*
 * Turns a name into text that shows every byte. Printable ASCII and well-formed UTF-8 characters
 * from U+00A0 up pass through unchanged; newline, return and tab become backslash escapes, and any
 * other byte becomes \x with two lowercase hex digits. printableName walks the bytes once and asks
 * printableSequence for the length of a valid sequence at each byte from 0x80 up. A byte it
 * rejects is escaped alone, and the scan resumes at the next byte.
 */
#include "common/printable_name.h"

#include <cstddef>

namespace vok {

namespace {

bool isContinuation(int byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence of a character from U+00A0 up that
// starts at `at`, or 0: an ill-formed sequence (overlong, a surrogate, beyond
// U+10FFFF, cut short) or a C1 control character.
std::size_t printableSequence(std::string_view text, std::size_t at) {
    // Bytes past the end read as 0, which no range or continuation test accepts, so a sequence cut
    // short yields 0.
    const auto byte = [&](std::size_t i) -> int {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const int lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) {
        // For example, C2 A0 (U+00A0) gives 2, and C2 85 gives 0.
        const int low = lead == 0xC2 ? 0xA0 : 0x80;  // C2 80 to C2 9F: C1 controls
        return byte(1) >= low && byte(1) <= 0xBF ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 followed by a byte below A0 would be overlong, and ED followed by a byte above 9F
        // would encode a surrogate.
        const int low = lead == 0xE0 ? 0xA0 : 0x80;
        const int high = lead == 0xED ? 0x9F : 0xBF;
        return byte(1) >= low && byte(1) <= high && isContinuation(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 followed by a byte below 90 would be overlong, and F4 followed by a byte above 8F
        // would go beyond U+10FFFF.
        const int low = lead == 0xF0 ? 0x90 : 0x80;
        const int high = lead == 0xF4 ? 0x8F : 0xBF;
        return byte(1) >= low && byte(1) <= high && isContinuation(byte(2)) &&
                       isContinuation(byte(3))
                   ? 4
                   : 0;
    }
    return 0;
}

}  // namespace

std::string printableName(std::string_view name) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += name[i++];
            continue;
        }
        // Control bytes below 0x80 skip the sequence check and fall through to the escapes.
        if (const std::size_t length = byte >= 0x80 ? printableSequence(name, i) : 0) {
            shown.append(name, i, length);
            i += length;
            continue;
        }
        switch (byte) {
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                shown += "\\x";
                shown += hex[byte >> 4];
                shown += hex[byte & 0x0F];
        }
        ++i;
    }
    return shown;
}

}  // namespace vok
