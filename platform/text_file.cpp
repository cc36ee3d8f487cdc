// Saving a text through replaceFile.
#include "platform/text_file.h"

#include <cstring>

#include "common/printable_name.h"
#include "platform/regular_file.h"

namespace vok {

namespace {

// Adapts the callback that replaceFile and writeAsItIs call: content points at the string_view
// passed in, whose bytes and size go to writeFully, whose result is returned.
int writeText(int descriptor, const void* content) {
    const auto& text = *static_cast<const std::string_view*>(content);
    return writeFully(descriptor, text.data(), text.size());
}

}  // namespace

bool saveTextFile(const std::string& path, std::string_view text, std::string& error) {
    ReplaceFailure problem;
    switch (replaceFile(path, writeText, &text, Durability::KeptOutsideTemporary, problem)) {
        case ReplaceOutcome::Replaced:
            return true;
        // A path that is not a regular file, such as a device or a pipe, is written in place
        // through writeAsItIs; if that fails too, the message is built from problem like the other
        // failures.
        case ReplaceOutcome::NotRegular:
            if (writeAsItIs(path, writeText, &text, problem)) return true;
            break;
        case ReplaceOutcome::WriteProtected:
        case ReplaceOutcome::Failed:
            break;
    }
    error = std::string("cannot ") + problem.action + " '" + printableName(path) +
            "': " + std::strerror(problem.error);
    return false;
}

}  // namespace vok
