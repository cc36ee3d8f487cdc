// Scratch files for fuzz targets whose readers take file names: one private
// directory per process, removed at exit, preferably in memory (/dev/shm).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

class FuzzDirectory {
  public:
    FuzzDirectory() {
        for (const char* base :
             {static_cast<const char*>("/dev/shm"), static_cast<const char*>(std::getenv("TMPDIR")),
              static_cast<const char*>("/tmp")}) {
            if (base == nullptr) continue;
            std::string pattern = std::string(base) + "/vok-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) {
                path_ = pattern;
                return;
            }
        }
        std::abort();
    }
    ~FuzzDirectory() {
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    ::unlink(file(entry->d_name).c_str());
                }
            }
            ::closedir(dir);
        }
        ::rmdir(path_.c_str());
    }
    FuzzDirectory(const FuzzDirectory&) = delete;
    FuzzDirectory& operator=(const FuzzDirectory&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Replaces the file's contents; aborts when the scratch directory fails us,
// since the run would test nothing.
inline void writeWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) std::abort();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

// Writes a measurement-reader input (size > 0) into the directory: the selector
// byte data[0] picks the extension (.s1p, .s2p or .csv, by data[0] % 3); the
// rest up to the first NUL is the measurement file, what follows the NUL its
// companion file m.cm (absent without a NUL). Returns the measurement's path.
inline std::string writeMeasurementInput(const FuzzDirectory& directory, const std::uint8_t* data,
                                         std::size_t size) {
    static const char* const extensions[] = {".s1p", ".s2p", ".csv"};
    const std::string measurementPath = directory.file(std::string("m") + extensions[data[0] % 3]);
    const std::string companionPath = directory.file("m.cm");
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(body, 0, bodySize));
    const std::size_t measurementSize =
        nul == nullptr ? bodySize : static_cast<std::size_t>(nul - body);
    writeWhole(measurementPath, body, measurementSize);
    if (nul != nullptr) {
        writeWhole(companionPath, nul + 1, bodySize - measurementSize - 1);
    } else {
        ::unlink(companionPath.c_str());
    }
    return measurementPath;
}
