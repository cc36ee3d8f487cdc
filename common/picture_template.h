// Picture templates: "#" digit positions, "." the decimal point, "&" a text
// value, anything else literal text. Both programs print their console numbers
// through them. Printed characters are appended to `out`; a line end is '\n'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vok {

enum class FieldEnding { Continue, LastNewLine };

struct PictureTemplate {
    std::string text;
    std::size_t position = 0;
    bool active = false;
};

void beginTemplate(PictureTemplate& state, std::string_view text);
void putReal(PictureTemplate& state, float value, FieldEnding ending, std::string& out);
void putInteger(PictureTemplate& state, std::int64_t value, FieldEnding ending, std::string& out);
void putText(PictureTemplate& state, std::string_view text, FieldEnding ending, std::string& out);
void endTemplate(PictureTemplate& state, std::string& out);

// One statement with a single real value, closed by endTemplate.
std::string renderStatement(std::string_view text, float value);

}  // namespace vok
