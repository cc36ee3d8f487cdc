// Picture templates with arbitrary text and values. The input is the template
// up to the first NUL byte, then a program of statements: each byte picks an
// operation (begin again, a real, an integer, a text, end) and its ending, and
// the bytes that follow give the value (4 for a real, taken by its bits so
// that NaN, infinities and subnormals come up; 8 for an integer; a length byte
// and the characters for a text).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/picture_template.h"

using namespace vok;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    void bytes(void* out, std::size_t n) {
        auto* target = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < n; ++i) target[i] = byte();
    }
    std::string_view text(std::size_t n) {
        const std::size_t available = at_ < size_ ? size_ - at_ : 0;
        const std::size_t taken = n < available ? n : available;
        std::string_view result(reinterpret_cast<const char*>(data_ + at_), taken);
        at_ += taken;
        return result;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t templateSize = nul == nullptr ? size : static_cast<std::size_t>(nul - data);
    const std::string_view picture(reinterpret_cast<const char*>(data), templateSize);
    Reader program(nul == nullptr ? data + size : nul + 1,
                   nul == nullptr ? 0 : size - templateSize - 1);

    PictureTemplate statement;
    std::string out;
    beginTemplate(statement, picture);
    // Without a program, one of each value.
    if (program.empty()) {
        putReal(statement, 1234.5f, FieldEnding::Continue, out);
        putInteger(statement, -42, FieldEnding::Continue, out);
        putText(statement, "ft", FieldEnding::LastNewLine, out);
        endTemplate(statement, out);
    }
    int statements = 0;
    while (!program.empty() && statements < 64) {
        const std::uint8_t op = program.byte();
        const FieldEnding ending =
            (op & 0x80) != 0 ? FieldEnding::LastNewLine : FieldEnding::Continue;
        switch (op & 0x7F) {
            case 0:
                beginTemplate(statement, picture);
                ++statements;
                break;
            case 1: {
                float value = 0;
                program.bytes(&value, sizeof value);
                putReal(statement, value, ending, out);
                break;
            }
            case 2: {
                std::int64_t value = 0;
                program.bytes(&value, sizeof value);
                putInteger(statement, value, ending, out);
                break;
            }
            case 3:
                putText(statement, program.text(program.byte()), ending, out);
                break;
            default:
                endTemplate(statement, out);
                break;
        }
        ++statements;
    }
    endTemplate(statement, out);
    // A field never prints more than the template plus its number in full.
    check(out.size() <= 256 * (picture.size() + 400));
    return 0;
}
