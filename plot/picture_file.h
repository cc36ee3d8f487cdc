// A raster page saved as a PNG file the way a careful program replaces a file:
// the picture is written to a new file beside the target and renamed over it,
// so that a failure part way (a full disk, a killed process) never leaves a
// cut-off picture under the target's name.
#pragma once

#include <string>

#include "plot/raster.h"

// Writes page `page` of the raster to `path`. On failure returns false with
// `error` set to one line naming the file and the cause, e.g.
// "cannot write 'out.png': No space left on device"; nothing is left behind.
bool savePictureFile(const Raster& raster, int page, const std::string& path, std::string& error);
