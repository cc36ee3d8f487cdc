/*
 * Saves a raster page encoded as PNG, or bytes already encoded, through replaceFile, which writes
 * a temporary file beside the target and renames it over the target. Both public functions pass
 * their content as an untyped pointer together with a writer that knows its type. savePicture
 * turns any failure into one message line.
 */
#include "platform/picture_file.h"

#include <cerrno>
#include <cstring>

#include "common/printable_name.h"
#include "platform/regular_file.h"
#include "plot/png_writer.h"

namespace vok {

namespace {

struct Picture {
    const Raster* raster;
    int page;
};

int writePicture(int descriptor, const void* content) {
    const auto& picture = *static_cast<const Picture*>(content);
    // Cleared first, so that a PNG failure that sets no errno comes back as EIO rather than an
    // older errno.
    errno = 0;
    if (writePngTo(*picture.raster, picture.page, descriptor)) return 0;
    return errno != 0 ? errno : EIO;
}

std::string failure(const char* what, const std::string& path, int problem) {
    return std::string("cannot ") + what + " '" + printableName(path) +
           "': " + std::strerror(problem);
}

// A picture goes where a descriptor's name (/dev/stdout) sends it; any
// other device, pipe or socket is not replaced by a picture.
bool savePicture(ContentWriter write, const void* content, const std::string& path,
                 std::string& error) {
    ReplaceFailure problem;
    switch (replaceFile(path, write, content, Durability::KeptOutsideTemporary, problem)) {
        case ReplaceOutcome::Replaced:
            return true;
        case ReplaceOutcome::NotRegular:
            // Only a descriptor name such as /dev/stdout is written in place. Any other pipe,
            // device or socket fails as EINVAL.
            if (descriptorNamed(path) < 0) {
                error = failure("create", path, EINVAL);
                return false;
            }
            if (writeAsItIs(path, write, content, problem)) return true;
            break;
        case ReplaceOutcome::WriteProtected:
        // Both outcomes leave their action and errno in problem, which the message after the
        // switch uses.
        case ReplaceOutcome::Failed:
            break;
    }
    error = failure(problem.action, path, problem.error);
    return false;
}

int writeBytes(int descriptor, const void* content) {
    const auto& bytes = *static_cast<const std::string*>(content);
    return writeFully(descriptor, bytes.data(), bytes.size());
}

}  // namespace

bool savePictureFile(const Raster& raster, int page, const std::string& path, std::string& error) {
    const Picture picture{&raster, page};
    return savePicture(writePicture, &picture, path, error);
}

bool savePictureBytes(const std::string& bytes, const std::string& path, std::string& error) {
    return savePicture(writeBytes, &bytes, path, error);
}

}  // namespace vok
