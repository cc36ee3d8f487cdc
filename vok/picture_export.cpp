// The plot window drawn into memory and saved as PNG: the same raster, font,
// palette and layout as on the desktop, so that a picture made over ssh or in
// a script is the picture the window shows.
#include "vok/picture_export.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/file_name.h"
#include "common/printable_name.h"
#include "vok/plot_view.h"

namespace vok {

namespace {

constexpr const char* usageLine = "usage: vok --png MEASUREMENT OUT.png [--plot N] [--size WxH]";

bool readWholeNumber(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && stop != text;
}

}  // namespace

int failPicture(const std::string& message) {
    std::fprintf(stderr, "vok: %s\n", message.c_str());
    return 1;
}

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

bool parsePictureRequest(int argc, const char* const* argv, PictureRequest& request,
                         std::string& error) {
    int positional = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--plot" || argument == "--size") {
            if (i + 1 >= argc) {
                error = std::string(argument) + " needs a value; " + usageLine;
                return false;
            }
            const char* value = argv[++i];
            if (argument == "--plot") {
                if (!readWholeNumber(value, request.plotIndex) || request.plotIndex < 0) {
                    error = std::string("--plot takes a plot number from 0 up, not '") +
                            printableName(value) + "'";
                    return false;
                }
            } else {
                request.screenMode = screenModeForSize(value);
                if (request.screenMode == 0) {
                    error =
                        std::string("--size takes 512x384, 640x480, 800x600 or 1024x768, not '") +
                        printableName(value) + "'";
                    return false;
                }
            }
        } else if (positional == 0) {
            request.measurementPath = argument;
            ++positional;
        } else if (positional == 1) {
            request.picturePath = argument;
            ++positional;
        } else {
            error = "unexpected argument '" + printableName(argument) + "'; " + usageLine;
            return false;
        }
    }
    if (positional < 2) {
        error = usageLine;
        return false;
    }
    return true;
}

std::string viewPicturePath(const std::string& measurementPath, int plotIndex) {
    const std::string_view name = fileNamePart(measurementPath);
    const std::string directory = measurementPath.substr(0, measurementPath.size() - name.size());
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return directory + std::string(stem) + "-" + std::to_string(plotIndex) + ".png";
}

}  // namespace vok
