// Every test process keeps vok's settings in a configuration folder of its
// own: the programs that the tests start (vok, vok-panel, zav's vok) find
// $XDG_CONFIG_HOME there instead of the user's ~/.config/vok, and the folder
// is removed when the process ends. A test that wants a portable copy puts a
// vok.ini beside its own copy of vok. Linked into every test binary
// (vok_test_binary), not through the support library, so that the linker
// keeps it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateSettings {
  public:
    PrivateSettings() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/vok-config-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder_ = pattern;
        owner_ = ::getpid();
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~PrivateSettings() {
        // A forked child that ends through exit() leaves the folder to its parent.
        if (::getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

  private:
    std::string folder_;
    pid_t owner_ = 0;
};

const PrivateSettings privateSettings;

}  // namespace
