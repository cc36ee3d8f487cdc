// `zav --png JOB OUT.png`: the job's table as a picture in the plot window's
// look (raster, font, grid and labels of vok's plot window): permittivity and
// conductivity against frequency, the weighted average as a curve and the
// minimum to maximum over the measurements as a bar at every frequency.
#pragma once

#include <string>
#include <vector>

#include "plot/raster.h"
#include "zav/averaging.h"
#include "zav/job_file.h"
#include "zav/job_run.h"

namespace zav {

using namespace vok;

// Draws the rows that hold values (in order of frequency) on the raster's
// shown page, 800 x 600 pixels, with `name` at the top right: a bar for every
// row with a count, the curves through those with averages (a row whose
// weights sum to 0 has none). False when no row holds a value: there is
// nothing to draw.
bool drawJobPicture(const std::vector<FrequencyRow>& rows, const std::string& name, Raster& raster);

// Draws the rows of a job that was run (`jobPath` gives the name shown) and
// writes the picture. Returns 0, or prints one line on standard error and
// returns 1 with no picture file written.
int writeJobPicture(const std::vector<FrequencyRow>& rows, const std::string& jobPath,
                    const std::string& picturePath);

}  // namespace zav
