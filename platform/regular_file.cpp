#include "platform/regular_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vok {

int openRegularFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes for clarity.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

std::string readRegularFileStart(const std::string& path, std::size_t capacity) {
    std::string bytes;
    const int descriptor = openRegularFile(path);
    if (descriptor < 0) return bytes;
    bytes.resize(capacity);
    std::size_t used = 0;
    while (used < capacity) {
        const ssize_t got = ::read(descriptor, bytes.data() + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    bytes.resize(used);
    return bytes;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int descriptorNamed(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    std::string_view number;
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (path.compare(0, folder.size(), folder) == 0) {
            number = std::string_view(path).substr(folder.size());
            break;
        }
    }
    if (number.empty() || number.size() > 9) return -1;
    int descriptor = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return -1;
        descriptor = descriptor * 10 + (c - '0');
    }
    return descriptor;
}

int openForWriting(const std::string& path) {
    const int named = descriptorNamed(path);
    if (named >= 0) return ::fcntl(named, F_DUPFD_CLOEXEC, 0);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool writeAsItIs(const std::string& path, ContentWriter write, const void* content,
                 ReplaceFailure& failure) {
    const int descriptor = openForWriting(path);
    if (descriptor < 0) {
        failure = {"create", errno};
        return false;
    }
    int error = write(descriptor, content);
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        failure = {"write", error};
        return false;
    }
    return true;
}

int writeFully(int descriptor, const void* bytes, std::size_t length) {
    const char* text = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = ::write(descriptor, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

namespace {

constexpr std::size_t randomLetters = 12;
constexpr const char temporarySuffix[] = ".tmp";
constexpr std::size_t longestName = NAME_MAX;
// Saves killed this long ago are over: their temporary files are leftovers.
constexpr time_t staleSeconds = 60;

// The target's name as it appears in its temporary files: cut so that the
// whole temporary name fits the longest file name.
std::string namePart(const std::string& targetName) {
    const std::size_t room = longestName - 2 - randomLetters - (sizeof temporarySuffix - 1);
    return targetName.substr(0, room);
}

bool isAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Twelve letters and digits nobody can foretell: from the kernel's random
// source, or, should it fail, mixed from the clock, the process and a count.
std::string randomName() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[randomLetters];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::uint64_t count = 0;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t state = static_cast<std::uint64_t>(now.tv_nsec) ^
                              static_cast<std::uint64_t>(now.tv_sec) << 30 ^
                              static_cast<std::uint64_t>(::getpid()) << 20 ^ ++count;
        for (unsigned char& byte : bytes) {
            // splitmix64
            state += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            byte = static_cast<unsigned char>(z ^ (z >> 31));
        }
    }
    std::string name(randomLetters, 'a');
    for (std::size_t i = 0; i < randomLetters; ++i) name[i] = alphabet[bytes[i] % 62];
    return name;
}

// A link that someone else planted in a folder everybody may write to and
// that is sticky (/tmp, a shared drop folder): the kernel does not follow such
// a link for anyone but its owner or the folder's (fs.protected_symlinks), and
// neither does a save that follows links itself, wherever the link stands in
// the path.
bool isPlantedLink(const struct stat& linkStatus, const struct stat& folderStatus) {
    const bool shared =
        (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
    return shared && linkStatus.st_uid != ::geteuid() && linkStatus.st_uid != folderStatus.st_uid;
}

// Walks path one name at a time, from the root or the working folder, to the
// folder of the file it names. Symbolic links are followed here, not by the
// kernel, wherever they stand: at the end (the file a link names is replaced in
// its own folder) and as a folder on the way; a link's text takes its place in
// the rest of the path. A planted link (above) is refused either way, and each
// folder is opened from the one before without following a link, so the
// folder checked is the folder used. On success `folder` is an O_PATH
// descriptor of that folder, `directory` the way to it as walked (with a
// trailing "/", empty for the working folder) and `name` the file's name in
// it, which is no link (or nothing yet). 0 or the errno of the failure.
int walkToTarget(const std::string& path, int& folder, std::string& directory, std::string& name) {
    constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const auto fromRoot = [](std::string& walked) {
        walked = "/";
        return ::open("/", folderFlags);
    };
    std::string walked;
    int at = path[0] == '/' ? fromRoot(walked) : ::open(".", folderFlags);
    if (at < 0) return errno;
    const auto fail = [&at](int error) {
        ::close(at);
        return error;
    };
    std::string rest = path;
    for (int hops = 0;;) {
        const std::size_t start = rest.find_first_not_of('/');
        if (start == std::string::npos) return fail(EISDIR);  // the path ends in a folder
        const std::size_t end = rest.find('/', start);
        const bool last = end == std::string::npos;
        const std::string part = rest.substr(start, last ? std::string::npos : end - start);
        rest.erase(0, last ? rest.size() : end);
        if (part == "." || part == "..") {
            if (last) return fail(EISDIR);
            if (part == ".") continue;
        }
        struct stat status {};
        const bool exists = ::fstatat(at, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && !(last && errno == ENOENT)) return fail(errno);
        if (exists && S_ISLNK(status.st_mode)) {
            if (++hops > 40) return fail(ELOOP);
            struct stat folderStatus {};
            if (::fstat(at, &folderStatus) != 0) return fail(errno);
            if (isPlantedLink(status, folderStatus)) return fail(EACCES);
            std::string link(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(at, part.c_str(), link.data(), link.size());
            if (length < 0) return fail(errno);
            if (static_cast<std::size_t>(length) >= link.size()) return fail(ENAMETOOLONG);
            link.resize(static_cast<std::size_t>(length));
            if (link.empty()) return fail(ENOENT);
            rest.insert(0, link);
            if (link[0] == '/') {
                ::close(at);
                at = fromRoot(walked);
                if (at < 0) return errno;
            }
            continue;
        }
        if (last) {  // a new file (or what a dangling link names) or an existing one
            folder = at;
            directory = walked;
            name = part;
            return 0;
        }
        const int next = ::openat(at, part.c_str(), folderFlags);
        if (next < 0) return fail(errno);
        ::close(at);
        at = next;
        walked += part + "/";
    }
}

// True when the folder lies in $TMPDIR or /tmp.
bool isTemporaryFolder(const std::string& directory) {
    char* folder = ::realpath(directory.empty() ? "." : directory.c_str(), nullptr);
    if (folder == nullptr) return false;
    const std::string resolved = folder;
    std::free(folder);
    const char* variable = std::getenv("TMPDIR");
    for (const char* place : {variable, "/tmp"}) {
        if (place == nullptr || place[0] != '/') continue;
        char* root = ::realpath(place, nullptr);
        if (root == nullptr) continue;
        const std::string prefix = root;
        std::free(root);
        if (prefix == "/") continue;
        if (resolved.compare(0, prefix.size(), prefix) == 0 &&
            (resolved.size() == prefix.size() || resolved[prefix.size()] == '/')) {
            return true;
        }
    }
    return false;
}

// Gives the new file the old one's owner and group where the system lets the
// user do so (root; a group the user is in), as a careful editor does, so that
// a file root saves over stays readable by its owner; and the old file's mode.
// A set-user-ID or set-group-ID bit goes over only with the owner or group it
// was set for: the user's copy of someone else's set-user-ID file is no such
// file.
void takeOwnerAndMode(int descriptor, const struct stat& old) {
    struct stat made {};
    if (::fstat(descriptor, &made) != 0) {
        ::fchmod(descriptor, old.st_mode & 0777);
        return;
    }
    uid_t owner = made.st_uid;
    gid_t group = made.st_gid;
    if (owner != old.st_uid || group != old.st_gid) {
        if (::fchown(descriptor, old.st_uid, old.st_gid) == 0) {
            owner = old.st_uid;
            group = old.st_gid;
        } else if (group != old.st_gid &&
                   ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0) {
            group = old.st_gid;
        }
    }
    mode_t mode = old.st_mode & 07777;
    if (owner != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (group != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    // After the change of owner, which clears both bits.
    ::fchmod(descriptor, mode);
}

// Removes the user's own temporary files of this target that are older than
// a minute: what saves killed before their rename left behind.
void removeStaleTemporaries(int folder, const std::string& targetName) {
    const int listing = ::dup(folder);
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!isReplaceTemporaryName(name, targetName)) continue;
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only a file this program could have left: a regular file of the
        // user's with no other name (a hard link to it would be someone's data).
        if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1)
            continue;
        if (now.tv_sec - status.st_mtim.tv_sec < staleSeconds) continue;  // maybe a save under way
        ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

}  // namespace

bool isReplaceTemporaryName(const std::string& name, const std::string& targetName) {
    // ".<name>.<12 letters or digits>.tmp" and nothing else: a user's own
    // "r.txt.tmp.1" or "r.txt.tmp.20240101" is a backup, not a leftover.
    const std::string part = namePart(targetName);
    const std::size_t suffix = sizeof temporarySuffix - 1;
    if (name.size() != part.size() + 2 + randomLetters + suffix || name[0] != '.' ||
        name.compare(1, part.size(), part) != 0 || name[1 + part.size()] != '.' ||
        name.compare(name.size() - suffix, suffix, temporarySuffix) != 0) {
        return false;
    }
    for (std::size_t i = 2 + part.size(); i < name.size() - suffix; ++i) {
        if (!isAlphanumeric(name[i])) return false;
    }
    return true;
}

namespace {

// replaceFile, and createNewFile when `replaceExisting` is false.
ReplaceOutcome saveThroughTemporary(const std::string& path, ContentWriter write,
                                    const void* content, Durability durability,
                                    ReplaceFailure& failure, bool replaceExisting) {
    const auto fail = [&failure](const char* action, int error) {
        failure.action = action;
        failure.error = error;
        return ReplaceOutcome::Failed;
    };
    if (path.empty()) return fail("create", ENOENT);
    if (descriptorNamed(path) >= 0) return ReplaceOutcome::NotRegular;
    std::string directory;
    std::string name;
    int walkedFolder = -1;
    if (const int error = walkToTarget(path, walkedFolder, directory, name); error != 0) {
        return fail("create", error);
    }
    // A pipe or a device is written as it is, also when a link leads to it
    // whose text ("pipe:[...]") names no file to follow.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) &&
        !S_ISDIR(target.st_mode)) {
        ::close(walkedFolder);
        return ReplaceOutcome::NotRegular;
    }

    // The folder stays open, so that the temporary file, the rename and the
    // final flush all act on the same folder whatever happens to its path.
    bool listable = true;
    int folder = ::openat(walkedFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::close(walkedFolder);
    } else if (errno == EACCES) {  // a folder we may enter but not list
        listable = false;
        folder = walkedFolder;
    } else {
        const int error = errno;
        ::close(walkedFolder);
        return fail("create", error);
    }

    struct stat status {};
    const bool exists = ::fstatat(folder, name.c_str(), &status, 0) == 0;
    if (!exists && errno != ENOENT) {
        const int error = errno;
        ::close(folder);
        return fail("create", error);
    }
    if (exists && !replaceExisting) {
        ::close(folder);
        return fail("create", EEXIST);
    }
    if (exists && S_ISDIR(status.st_mode)) {
        ::close(folder);
        return fail("create", EISDIR);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        ::close(folder);
        return ReplaceOutcome::NotRegular;
    }
    if (exists && ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        ::close(folder);
        failure.action = "write";
        failure.error = EACCES;
        return ReplaceOutcome::WriteProtected;
    }

    if (listable) removeStaleTemporaries(folder, name);

    // O_EXCL with O_CREAT never opens what is already there, a link included.
    // The temporary file starts as the user's alone (no more rights than the
    // old file gives its owner) until it has the old file's owner and mode.
    const mode_t createMode = exists ? (status.st_mode & 0600) : 0666;
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = "." + namePart(name) + "." + randomName() + temporarySuffix;
        descriptor = ::openat(folder, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        const int error = errno;
        ::close(folder);
        return fail("create", error);
    }
    const auto abandon = [&](const char* action, int error) {
        if (descriptor >= 0) ::close(descriptor);
        ::unlinkat(folder, temporary.c_str(), 0);
        ::close(folder);
        return fail(action, error);
    };

    if (const int error = write(descriptor, content); error != 0) return abandon("write", error);
    // After the writes, which clear the set-ID bits of a file for a user
    // without the right to keep them.
    if (exists) takeOwnerAndMode(descriptor, status);
    const bool durable =
        durability == Durability::Kept ||
        (durability == Durability::KeptOutsideTemporary && !isTemporaryFolder(directory));
    if (durable && ::fsync(descriptor) != 0) return abandon("write", errno);
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0 && errno != EINTR) return abandon("write", errno);
    if (replaceExisting) {
        if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
            return abandon("replace", errno);
        }
    } else if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) !=
               0) {
        // A file system without the flag: a new link fails just as well on a
        // name that exists meanwhile.
        if (errno != EINVAL && errno != ENOSYS) return abandon("create", errno);
        if (::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0)
            return abandon("create", errno);
        ::unlinkat(folder, temporary.c_str(), 0);
    }
    // The rename itself reaches the disk with the folder; a folder that
    // cannot be flushed (opened only to be entered) still holds the new file.
    if (durable && listable) ::fsync(folder);
    ::close(folder);
    return ReplaceOutcome::Replaced;
}

}  // namespace

ReplaceOutcome replaceFile(const std::string& path, ContentWriter write, const void* content,
                           Durability durability, ReplaceFailure& failure) {
    return saveThroughTemporary(path, write, content, durability, failure, true);
}

ReplaceOutcome createNewFile(const std::string& path, ContentWriter write, const void* content,
                             Durability durability, ReplaceFailure& failure) {
    return saveThroughTemporary(path, write, content, durability, failure, false);
}

}  // namespace vok
