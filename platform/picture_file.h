// A raster page saved as a PNG file, or an encoded picture, replaced as every file the user keeps
// is (replaceFile): a failure part way (a full disk, a killed process) never leaves a cut-off
// picture under the target's name.
#pragma once

#include <string>

#include "plot/raster.h"

namespace vok {

// Writes page `page` of the raster to `path`. On failure returns false with
// `error` set to one line naming the file and the cause, e.g.
// "cannot write 'out.png': No space left on device"; nothing is left behind.
bool savePictureFile(const Raster& raster, int page, const std::string& path, std::string& error);

// The same for a picture already encoded (a report picture's PNG, SVG or PDF).
bool savePictureBytes(const std::string& bytes, const std::string& path, std::string& error);

}  // namespace vok
