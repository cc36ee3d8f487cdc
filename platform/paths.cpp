#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace vok {

// Plain system calls rather than std::filesystem: vok links only what it
// uses, and a smaller program starts faster.

std::string executableDirectory() {
    std::string self(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < self.size()) {
            self.resize(static_cast<std::size_t>(length));
            break;
        }
        if (self.size() >= 1 << 16) return {};
        self.resize(self.size() * 2);
    }
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos) return {};
    return self.substr(0, slash == 0 ? 1 : slash);
}

namespace {

// Creates the directory and any missing parents; existing ones are fine.
void createDirectories(const std::string& directory) {
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string part = directory.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

}  // namespace

bool isSystemDirectory(const std::string& directory) {
    for (const std::string_view root : {"/usr", "/bin", "/sbin", "/opt", "/snap"}) {
        if (directory.compare(0, root.size(), root) != 0) continue;
        if (directory.size() == root.size() || directory[root.size()] == '/') return true;
    }
    return false;
}

std::string settingsFileFor(const std::string& programDirectory, bool portableFileThere,
                            const char* xdgConfigHome, const char* home) {
    if (portableFileThere && !programDirectory.empty() && !isSystemDirectory(programDirectory))
        return programDirectory + "/vok.ini";
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome) + "/vok/vok.ini";
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/vok/vok.ini";
    return {};
}

std::string settingsFilePath(bool forWriting) {
    const std::string programDirectory = executableDirectory();
    // Any kind of file counts: a vok.ini that is a FIFO or a folder is then
    // read as none and never saved over, rather than passed over.
    struct stat status {};
    const bool portable =
        !programDirectory.empty() && ::lstat((programDirectory + "/vok.ini").c_str(), &status) == 0;
    const std::string path = settingsFileFor(programDirectory, portable,
                                             std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (forWriting) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) createDirectories(path.substr(0, slash));
    }
    return path;
}

std::string panelProgramPath() {
    return executableDirectory() + "/vok-panel";
}

}  // namespace vok
