/*
 * Reads the picture options of a command line into a JobPictureOptions and draws a job's rows as a
 * picture. readJobPictureOption is called for each argument, and finishJobPictureOptions is called
 * once after the whole command line to settle style, size and scale together. writeJobPictureFor
 * then sends a window-style PNG to writeJobPicture; any other picture goes through jobReportFigure
 * to saveReportPicture. Every failure ends as one "zav: " line on standard error and exit code 1.
 */
#include "zav/job_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/file_name.h"
#include "common/printable_name.h"
#include "platform/report_file.h"
#include "zav/job_picture.h"

namespace zav {

namespace {

// Returns 1 so that callers can return fail(...) directly as their exit code.
int fail(const std::string& message) {
    std::fprintf(stderr, "zav: %s\n", message.c_str());
    return 1;
}

}  // namespace

bool isJobPictureOption(std::string_view argument) {
    return argument == "--png" || argument == "--svg" || argument == "--pdf";
}

int readJobPictureOption(int argc, const char* const* argv, int& i, JobPictureOptions& options,
                         std::string& error) {
    const std::string_view argument = argv[i];
    if (isJobPictureOption(argument)) {
        options.format = argument == "--svg"   ? ReportFormat::Svg
                         : argument == "--pdf" ? ReportFormat::Pdf
                                               : ReportFormat::Png;
        return 1;
    }
    // A later form or scale option replaces an earlier one, since each only overwrites its fields;
    // scaleGiven keeps the flag so that an error can name it.
    if (argument == "--log" || argument == "--linear") {
        options.scaleGiven = argument;
        options.frequencyScale =
            argument == "--log" ? FrequencyScale::Logarithmic : FrequencyScale::Linear;
        return 1;
    }
    if (argument != "--style" && argument != "--size") return 0;
    // When the value is missing, i is left where it is.
    if (i + 1 >= argc) {
        error = std::string(argument) + " needs a value; " + jobPictureUsage;
        return -1;
    }
    (argument == "--style" ? options.style : options.size) = argv[++i];
    return 1;
}

bool finishJobPictureOptions(JobPictureOptions& options, std::string& error) {
    const char* option = options.format == ReportFormat::Svg   ? "--svg"
                         : options.format == ReportFormat::Pdf ? "--pdf"
                                                               : "--png";
    // SVG and PDF are for documents: they hold report figures only.
    options.report = options.format != ReportFormat::Png;
    // The default from the format comes first, so --style report turns a PNG into a report, while
    // --style window undoes it only for PNG.
    if (options.style == "report") {
        options.report = true;
    } else if (options.style == "window" && options.format == ReportFormat::Png) {
        options.report = false;
    } else if (options.style == "window") {
        error = std::string(option) + " draws report pictures only; --style window is for --png";
        return false;
    } else if (!options.style.empty()) {
        error = "--style takes window or report, not '" + printableName(options.style) + "'";
        return false;
    }
    if (!options.report) {
        // When both --size and a scale option are given, --size is the one named.
        const std::string reportOnly = !options.size.empty() ? "--size" : options.scaleGiven;
        if (!reportOnly.empty()) {
            error = reportOnly +
                    " is for report pictures (--style report, --svg, --pdf); the window-style "
                    "picture is 800x600 with a linear frequency axis";
            return false;
        }
        return true;
    }
    // A report picture without --size gets the format's default width and height.
    if (options.size.empty()) {
        defaultReportSize(options.format, options.width, options.height);
        return true;
    }
    return readReportSize(options.size, options.format, options.width, options.height, error);
}

ReportFigure jobReportFigure(const std::vector<FrequencyRow>& rows, const std::string& jobName,
                             FrequencyScale scale) {
    // Rows with count 0 are left out because no measurement covered them; the sort is stable, so
    // rows with equal frequencies keep the job's order.
    std::vector<FrequencyRow> shown;
    for (const FrequencyRow& row : rows)
        if (row.count > 0) shown.push_back(row);
    std::stable_sort(shown.begin(), shown.end(), [](const FrequencyRow& a, const FrequencyRow& b) {
        return a.frequency < b.frequency;
    });

    ReportFigure figure;
    figure.scale = scale;
    figure.dotPoints = true;
    figure.countLabel = "n";
    ReportCurve& permittivity = figure.curves[0];
    ReportCurve& conductivity = figure.curves[1];
    permittivity.title = "Relative permittivity";
    permittivity.legend = "Relative permittivity (left axis)";
    conductivity.title = "Conductivity (mS/m)";
    conductivity.legend = "Conductivity (right axis)";
    for (const FrequencyRow& row : shown) {
        figure.frequencyMhz.push_back(row.frequency);
        figure.counts.push_back(row.count);
        // A row whose measurements all weigh 0 has a range but no average.
        const float averages[2] = {averagePermittivity(row), averageConductivity(row)};
        const float lows[2] = {row.minPermittivity, row.minConductivity};
        const float highs[2] = {row.maxPermittivity, row.maxConductivity};
        for (int c = 0; c < 2; ++c) {
            // A non-finite average becomes NAN, which leaves a gap in the curve while the band
            // still shows that row's minimum and maximum.
            figure.curves[c].values.push_back(std::isfinite(averages[c]) ? averages[c] : NAN);
            figure.curves[c].low.push_back(lows[c]);
            figure.curves[c].high.push_back(highs[c]);
        }
    }
    figure.caption = {jobName,
                      "Lines: weighted averages; bands: minimum to maximum; n: measurements at "
                      "each frequency."};
    return figure;
}

int writeJobPictureFor(const std::vector<FrequencyRow>& rows, const std::string& jobPath,
                       const std::string& picturePath, const JobPictureOptions& options) {
    // The window style does its own checks and writes its own errors in writeJobPicture.
    if (!options.report) return writeJobPicture(rows, jobPath, picturePath);
    // An empty list of rows means the job named no frequency. The later check catches rows that
    // exist but were all dropped for a count of 0.
    if (rows.empty())
        return fail("the job file '" + printableName(jobPath) + "' lists no frequency");
    // The name without its directory serves as both the caption and the name given to
    // saveReportPicture.
    const std::string name(fileNamePart(jobPath));
    const ReportFigure figure = jobReportFigure(rows, name, options.frequencyScale);
    if (figure.frequencyMhz.empty())
        return fail("no measurement of '" + printableName(jobPath) +
                    "' gave a value at its frequencies");
    std::string error;
    if (!saveReportPicture(figure, options.format, options.width, options.height, name, picturePath,
                           error))
        return fail(error);
    return 0;
}

}  // namespace zav
