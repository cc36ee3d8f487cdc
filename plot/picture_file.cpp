/*
 * Writes a raster page as a PNG into a new hidden file in the target's directory, then renames it
 * over the target. An empty path, or an existing path that is not a regular file, is refused
 * before anything is created. A symbolic link is first resolved, so the file it names is replaced.
 * On any failure the new file is unlinked and `error` names the step and its cause.
 */
#include "plot/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plot/png_writer.h"

namespace {

std::string failure(const char* what, const std::string& path, int problem) {
    return std::string(what) + " '" + path + "': " + std::strerror(problem);
}

}  // namespace

bool savePictureFile(const Raster& raster, int page, const std::string& path, std::string& error) {
    if (path.empty()) {
        error = failure("cannot create", path, ENOENT);
        return false;
    }
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        // A directory, a device or a pipe is not replaced by a picture.
        error = failure("cannot create", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    // A symbolic link keeps pointing at the picture: the file it names is replaced.
    std::string target = path;
    struct stat linkStatus {};
    if (exists && ::lstat(path.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr); resolved != nullptr) {
            target = resolved;
            std::free(resolved);
        }
    }
    // The directory keeps its slash, so "plots/a.png" under process 42 gets the new file
    // "plots/.a.png.42-0.tmp" beside it.
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary;
    int descriptor = -1;
    // O_EXCL fails with EEXIST when the name is taken, which moves on to the next number; any
    // other error stops at once.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = directory + "." + name + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(attempt) + ".tmp";
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        error = failure("cannot create", path, errno);
        return false;
    }
    // An existing picture's permission bits carry over; a new one gets 0666 less the umask.
    if (exists) ::fchmod(descriptor, status.st_mode & 07777);
    // errno is read before close can overwrite it.
    int problem = writePngTo(raster, page, descriptor) ? 0 : errno;
    if (::close(descriptor) != 0 && problem == 0) problem = errno;
    if (problem != 0) {
        ::unlink(temporary.c_str());
        error = failure("cannot write", path, problem);
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int problem = errno;
        ::unlink(temporary.c_str());
        error = failure("cannot replace", path, problem);
        return false;
    }
    return true;
}
