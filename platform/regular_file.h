// Regular files as the programs read and replace them: a settings file opened
// for reading is never a pipe or a device that would block, and a file that is
// saved is replaced whole, so that every reader sees the old contents or the
// new ones, never a part.
#pragma once

#include <cstddef>
#include <string>

namespace vok {

// Opens path for reading without waiting (a FIFO with no writer does not
// block) and keeps the descriptor only when it is a regular file. Returns the
// descriptor (close-on-exec) or -1 with errno set (EINVAL for a FIFO, a device,
// a directory or a socket).
int openRegularFile(const std::string& path);

// The first `capacity` bytes (fewer when the file is shorter) of the file at
// path when it is a regular file; empty when it is not or cannot be read.
std::string readRegularFileStart(const std::string& path, std::size_t capacity);

// True when both names lead to one existing file (through links, or as hard
// links of each other): a typo such as "vok probe.s1p probe.s1p" must not
// replace the measurement with its results.
bool sameFile(const std::string& a, const std::string& b);

// Writes all `length` bytes to the descriptor, however many writes that takes;
// 0 or the errno of the failure.
int writeFully(int descriptor, const void* bytes, std::size_t length);

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N
// stands for; -1 for any other name. Such a name means "where this descriptor
// already goes": a pipe, a terminal, or a file the shell opened, perhaps for
// appending. It is written through the descriptor, never followed or replaced.
int descriptorNamed(const std::string& path);

// Opens path for writing as it is: a descriptor's name (above) gives a copy of
// that descriptor, any other name is opened, created when missing and
// truncated. The descriptor (close-on-exec), or -1 with errno set.
int openForWriting(const std::string& path);

// Writes the new contents to an open descriptor; 0 or the errno of the first
// failure.
using ContentWriter = int (*)(int descriptor, const void* content);

// Whether the new file is forced to the disk before it takes the old one's
// place (and the rename after it), so that a power cut leaves the old file or
// the new one, never an empty one.
enum class Durability {
    Kept,                  // always: a file the user keeps
    KeptOutsideTemporary,  // except in $TMPDIR or /tmp, which a restart empties
    Passing,               // never: a file read once and thrown away
};

enum class ReplaceOutcome {
    Replaced,
    NotRegular,      // a descriptor's name, or the target (through its links) is a device,
                     // a pipe or a socket: nothing done
    WriteProtected,  // the user may not write the target: nothing done
    Failed,          // nothing replaced; the ReplaceFailure says why
};

struct ReplaceFailure {
    const char* action = "create";  // "create", "write" or "replace"
    int error = 0;                  // errno
};

// Writes what `write` writes to path as it is (openForWriting): for a device,
// a pipe or a descriptor's name, which replaceFile leaves alone (NotRegular).
// False with `failure` set ("create" or "write") when it fails.
bool writeAsItIs(const std::string& path, ContentWriter write, const void* content,
                 ReplaceFailure& failure);

// Replaces the file at path with what `write` writes. A symbolic link at path
// (or a chain of them) is followed and the file it names is replaced in its own
// folder; the link stays. A link that another user planted in a sticky folder
// everybody may write to is not followed, whether it ends the path or stands
// for a folder in it (EACCES). The new contents go to a temporary file created
// exclusively beside that file, under an unpredictable name of the form
// ".<name>.<12 letters or digits>.tmp", flushed as `durability` says and
// renamed over it (the folder flushed after the rename); it keeps the old
// file's owner and group where the system allows, and its mode (without a
// set-user-ID or set-group-ID bit whose owner or group could not be kept); a
// new file gets 0666 less the umask. A file the user may not write is never
// replaced, nor written in place when no temporary file can be made beside it.
// Every failure removes the temporary file and leaves the old file as it was.
// Temporary files of exactly this pattern, left by saves that were killed,
// are removed first when they are regular files of the user's, with one name,
// older than a minute; nothing else is touched.
ReplaceOutcome replaceFile(const std::string& path, ContentWriter write, const void* content,
                           Durability durability, ReplaceFailure& failure);

// Saves a new file at path as replaceFile does, but never over a file that
// exists, not even one that appears while the contents are written: that ends
// with Failed, action "create" and EEXIST, and the temporary file removed.
ReplaceOutcome createNewFile(const std::string& path, ContentWriter write, const void* content,
                             Durability durability, ReplaceFailure& failure);

// True when name has the pattern of the temporary files that replaceFile
// makes for a target named targetName.
bool isReplaceTemporaryName(const std::string& name, const std::string& targetName);

}  // namespace vok
