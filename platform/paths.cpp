#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

std::string executableDirectory() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path().string();
}

bool isWritableDirectory(const std::string& directory) {
    return !directory.empty() && access(directory.c_str(), W_OK | X_OK) == 0;
}

bool isSystemDirectory(const std::string& directory) {
    for (const std::string_view root : {"/usr", "/bin", "/sbin", "/opt", "/snap"}) {
        if (directory.compare(0, root.size(), root) != 0) continue;
        if (directory.size() == root.size() || directory[root.size()] == '/') return true;
    }
    return false;
}

std::string settingsFileFor(const std::string& programDirectory, bool programDirectoryWritable,
                            const char* xdgConfigHome, const char* home) {
    if (programDirectoryWritable && !isSystemDirectory(programDirectory)) {
        return programDirectory + "/vok.ini";
    }
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::string(xdgConfigHome) + "/vok/vok.ini";
    }
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/vok/vok.ini";
    return programDirectory + "/vok.ini";
}

std::string settingsFilePath(bool forWriting) {
    const std::string programDirectory = executableDirectory();
    const std::string path =
        settingsFileFor(programDirectory, isWritableDirectory(programDirectory),
                        std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (forWriting) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    }
    return path;
}

std::string panelProgramPath() {
    return executableDirectory() + "/vok-panel";
}

std::string fileNamePart(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
