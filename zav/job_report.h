// Pictures of a job: `zav --png JOB OUT.png` in the plot window's look
// (zav/job_picture.h) or, with --style report and always for `zav --svg` and
// `zav --pdf`, a report figure: per quantity the weighted average as a line
// over the minimum-to-maximum band, against frequency, with the number of
// measurements at each frequency above the plot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/report_figure.h"
#include "zav/averaging.h"

namespace zav {

using namespace vok;

// The options of a picture beyond its files:
// `--png|--svg|--pdf JOB OUT [--style window|report] [--size WxH] [--log|--linear]`.
struct JobPictureOptions {
    bool report = false;  // false: the plot window's look (PNG only)
    ReportFormat format = ReportFormat::Png;
    double width = 0, height = 0;  // report: pixels (PNG) or points
    FrequencyScale frequencyScale = FrequencyScale::Automatic;
    std::string style;       // as given with --style; empty: none
    std::string size;        // as given with --size; empty: none
    std::string scaleGiven;  // "--log" or "--linear" when given
};

inline constexpr char jobPictureUsage[] =
    "usage: zav --png|--svg|--pdf JOB OUT [--style window|report] [--size WxH] [--log|--linear]";

// Takes argv[i] when it is one of the picture options (--png, --svg, --pdf,
// --style, --size, --log, --linear), with its value (i then moves past it):
// 1. 0 when it is none of them; -1 with `error` set when its value is missing.
int readJobPictureOption(int argc, const char* const* argv, int& i, JobPictureOptions& options,
                         std::string& error);
// True when argv[i] named a picture form (--png, --svg, --pdf).
bool isJobPictureOption(std::string_view argument);
// After the whole command line: the style, size and frequency scale of a
// picture form checked and set; false with `error` when they do not go
// together or a value is not understood.
bool finishJobPictureOptions(JobPictureOptions& options, std::string& error);

// The report figure of the rows of a job named `jobName`: the rows that some
// measurement covers, in order of frequency.
ReportFigure jobReportFigure(const std::vector<FrequencyRow>& rows, const std::string& jobName,
                             FrequencyScale scale);

// Draws the rows of a job that was run in the options' style and writes the
// picture. Returns 0, or prints one line on standard error and returns 1 with
// no picture file written.
int writeJobPictureFor(const std::vector<FrequencyRow>& rows, const std::string& jobPath,
                       const std::string& picturePath, const JobPictureOptions& options);

}  // namespace zav
