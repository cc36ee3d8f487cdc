// The file name of a path, as the panel, the plot window, pictures and zav
// show it.
#pragma once

#include <string_view>

namespace vok {

// The part of a path after its last "/" or "\", whichever is later: a view
// into `path`, which must outlive it.
inline std::string_view fileNamePart(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace vok
