// The names of pictures: window sizes, and what the window's P key calls them.
#include "vok/picture_export.h"

#include <cstdio>
#include <cstring>

#include "common/file_name.h"
#include "vok/plot_view.h"

namespace vok {

// Writes one "vok: " line on standard error and always returns 1, so a caller can return its
// result directly as the exit status.
int failPicture(const std::string& message) {
    std::fprintf(stderr, "vok: %s\n", message.c_str());
    return 1;
}

// Only an exact, case-sensitive match counts: "800x600" gives ScreenMode::size800x600, while
// "800X600" or "800x600 " gives 0, which a request takes as the settings' screen mode.
int screenModeForSize(const std::string& size) {
    static constexpr struct {
        const char* text;
        int mode;
    } sizes[] = {{"512x384", ScreenMode::size512x384},
                 {"640x480", ScreenMode::size640x480},
                 {"800x600", ScreenMode::size800x600},
                 {"1024x768", ScreenMode::size1024x768}};
    for (const auto& entry : sizes)
        if (size == entry.text) return entry.mode;
    return 0;
}

std::string viewPicturePath(const std::string& measurementPath, int plotIndex) {
    const std::string_view name = fileNamePart(measurementPath);
    const std::string directory = measurementPath.substr(0, measurementPath.size() - name.size());
    // The last dot ends the stem and a dot in first place is kept: "data/run.tar.gz" with plot 2
    // gives "data/run.tar-2.png", and ".vok" gives ".vok-2.png".
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return directory + std::string(stem) + "-" + std::to_string(plotIndex) + ".png";
}

}  // namespace vok
