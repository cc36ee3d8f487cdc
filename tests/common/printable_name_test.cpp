/*
 * Checks that printableName turns any byte string into text a terminal shows as it stands:
 * printable ASCII and well-formed UTF-8 characters from U+00A0 up stay, while control bytes,
 * encoded C1 controls and every byte of a malformed sequence become backslash escapes. A fixed
 * table covers named cases. A randomized test compares against a reference built on mbrtoc32 under
 * the C.UTF-8 locale and reports its seed, so a failing run can be repeated.
 */
#include "common/printable_name.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cuchar>
#include <random>
#include <string>

using namespace vok;

namespace {

// One named case: the raw name, and the text printableName must give for it.
struct NameCase {
    const char* why;
    std::string name;
    std::string shown;
};

// Only newline, return and tab get letter escapes; every other escaped byte becomes \x and two
// lowercase hex digits, and a backslash stays as it is. Encoded C1 controls, overlong forms,
// surrogates, values past U+10FFFF and cut sequences are escaped byte by byte, while the no-break
// space and everything above it stay.
TEST(PrintableName, EscapesControlBytesAndBrokenUtf8AndKeepsText) {
    const NameCase cases[] = {
        {"plain", "site 1/probe.s1p", "site 1/probe.s1p"},
        {"newline", "a\nb.s1p", "a\\nb.s1p"},
        {"return and tab", "a\r\tb", "a\\r\\tb"},
        {"escape sequence", "\x1b[2Jx.s1p", "\\x1b[2Jx.s1p"},
        {"bell, delete, NUL", std::string("\a\x7f\0z", 4), "\\x07\\x7f\\x00z"},
        {"backslash stays", "C:\\soil\\a.s1p", "C:\\soil\\a.s1p"},
        {"UTF-8 stays", "Bödenmessung µ 土.s1p", "Bödenmessung µ 土.s1p"},
        {"four-byte UTF-8 stays", "\xf0\x9f\x8c\xb1.s1p", "\xf0\x9f\x8c\xb1.s1p"},
        {"Latin-1 byte", "m\xe9sure.s1p", "m\\xe9sure.s1p"},
        {"C1 control (CSI)",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"no-break space stays",
         "a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"lone continuation", "\x80", "\\x80"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(printableName(c.name), c.shown);
    }
}

// Random names of bytes and of characters (C1 controls, surrogates and
// numbers beyond U+10FFFF among them, encoded as UTF-8 would encode them)
// against a reference built on the C library's UTF-8 decoder: printable ASCII
// and every character it decodes from U+00A0 to U+10FFFF (glibc decodes
// four-byte sequences beyond, which UTF-8 has not had since 2003) stay, every
// other byte is escaped.
TEST(PrintableName, MatchesTheCLibrarysUtf8Decoder) {
    // Without this locale mbrtoc32 would not decode UTF-8, so the comparison is skipped.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    // A fresh seed each run, put in the trace so a failure can be replayed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Standard UTF-8 bit layout chosen by code size, with no range checks, so it also writes
    // surrogates and four-byte forms above U+10FFFF.
    const auto encode = [](std::uint64_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    for (int round = 0; round < 5000; ++round) {
        std::string name;
        // Up to eleven parts per name, zero giving the empty name.
        for (int part = static_cast<int>(random() % 12); part > 0; --part) {
            switch (random() % 4) {
                case 0:
                    name += static_cast<char>(random() % 256);
                    break;
                case 1:
                    encode(random() % 0x200, name);
                    break;
                case 2:
                    // 0xD700 to 0xE6FF straddles the surrogate block D800 to DFFF, so valid
                    // neighbours and surrogates both occur.
                    encode(0xD700 + random() % 0x1000, name);
                    break;
                default:
                    encode(random() % 0x140000, name);
                    break;
            }
        }
        std::string expected;
        for (std::size_t at = 0; at < name.size();) {
            const auto byte = static_cast<unsigned char>(name[at]);
            std::mbstate_t state{};
            char32_t character = 0;
            // ASCII bytes skip the decoder and leave character at 0. For other bytes, mbrtoc32
            // returns size_t(-1) or size_t(-2) on invalid or cut sequences, which the length <= 4
            // test then rejects.
            const std::size_t length =
                byte < 0x80 ? 1 : std::mbrtoc32(&character, &name[at], name.size() - at, &state);
            if (byte >= 0x20 && byte < 0x7f) {
                expected += name[at++];
            } else if (byte >= 0x80 && length <= 4 && character >= 0xA0 && character <= 0x10FFFF) {
                expected.append(name, at, length);
                at += length;
            } else {
                // Four characters of \xNN plus the terminating NUL.
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                expected += byte == '\n'   ? "\\n"
                            : byte == '\r' ? "\\r"
                            : byte == '\t' ? "\\t"
                                           : escape;
                ++at;
            }
        }
        ASSERT_EQ(printableName(name), expected) << "round " << round;
    }
}

}  // namespace
