#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

namespace {

std::string configurationDirectory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/vok";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config/vok";
    }
    return {};
}

}  // namespace

std::string settingsFilePath(bool forWriting) {
    const std::string programDirectory = executableDirectory();
    if (isWritableDirectory(programDirectory)) return programDirectory + "/vok.ini";
    const std::string directory = configurationDirectory();
    if (directory.empty()) return programDirectory + "/vok.ini";
    if (forWriting) {
        std::error_code ignored;
        std::filesystem::create_directories(directory, ignored);
    }
    return directory + "/vok.ini";
}

std::string fileNamePart(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
