// File locations: the running executable's directory and where vok.ini lives.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// Directory of the running executable, without a trailing "/"; empty when the
// system cannot tell.
std::string executableDirectory();

// True when files can be created in the directory.
bool isWritableDirectory(const std::string& directory);

// Directories of the system's own trees (/usr, /bin, /sbin, /opt, /snap): a
// program there is an installed one even when root could write beside it.
bool isSystemDirectory(const std::string& directory);

// Where vok.ini lives for a program in `programDirectory` (see settingsFilePath).
std::string settingsFileFor(const std::string& programDirectory, bool programDirectoryWritable,
                            const char* xdgConfigHome, const char* home);

// vok.ini beside the executable when that directory is writable (a portable
// build); otherwise $XDG_CONFIG_HOME/vok/vok.ini, by default ~/.config/vok/vok.ini
// (an installed program, or one under the system's directories). `forWriting` creates the
// configuration directory.
std::string settingsFilePath(bool forWriting);

// vok-panel, the interactive vok, beside the running vok.
std::string panelProgramPath();

}  // namespace vok
