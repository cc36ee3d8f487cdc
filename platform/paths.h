// File locations: the running executable's directory and where vok.ini lives.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// Directory of the running executable, without a trailing "/"; empty when the
// system cannot tell.
std::string executableDirectory();

// Directories of the system's own trees (/usr, /bin, /sbin, /opt, /snap): a
// program there is an installed one even when root could write beside it.
bool isSystemDirectory(const std::string& directory);

// Where vok.ini lives for a program in `programDirectory`: beside it when
// `portableFileThere` (a vok.ini is there already: a portable copy) and the
// directory is not a system one; otherwise $XDG_CONFIG_HOME/vok/vok.ini when
// that is an absolute path, else $HOME/.config/vok/vok.ini. Empty when there
// is no such place either: no settings are then read or kept.
std::string settingsFileFor(const std::string& programDirectory, bool portableFileThere,
                            const char* xdgConfigHome, const char* home);

// The above for the running program. `forWriting` creates the configuration
// directory.
std::string settingsFilePath(bool forWriting);

// vok-panel, the interactive vok, beside the running vok.
std::string panelProgramPath();

}  // namespace vok
