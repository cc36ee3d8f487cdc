// vok's batch conversion: measurement file in, results file out, exit code.
#pragma once

#include <optional>
#include <string>

#include "input/measurement_reader.h"
#include "input/sweep.h"
#include "model/probe_geometry.h"

namespace vok {

// Where a conversion takes its probe from: the command line's --dimensions
// when given (the measurement's dimensions line is then ignored), else the
// measurement's dimensions line, else the probe stored in the settings file.
struct ProbeSource {
    std::string settingsPath;
    std::optional<ProbeGeometry> probe;
};

// Loads and fits the measurement with the probe of the settings file (or of the
// file's own dimensions line) and writes the results file. Returns 0 when the
// results were written (with a line on standard error when no soil fits some
// of the points, or when the file holds more points than are read); otherwise
// prints one line on standard error saying why, leaves no results file behind
// and returns 1. A probe that is not described or that no probe can have is
// such a failure.
int runBatch(const std::string& measurementPath, const std::string& resultsPath);

// The same with the settings file named explicitly (tests use their own), or
// with the probe's source.
int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const std::string& settingsPath);
int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const ProbeSource& source);
// With `unfitPath` (`--unfit FILE`; empty: none), also the list of the points
// where no soil fits (unfitPointsText), saved as the results are, after them.
// A list that would be the results file or the measurement ends the run
// before anything is written; one that cannot be saved after the results
// were ends with exit code 1 and a line that says where the results are.
int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const ProbeSource& source, const std::string& unfitPath);

// How the results of a sweep converted at once are saved.
struct BatchSave {
    // Numbered results: a new file, never one that exists.
    bool replaceNothing = false;
    // Added to the line of a failure (" (the sweep is saved in hole-3.s1p)").
    std::string failureTail;
    // `--unfit FILE`: the records where no soil fits, listed for zav.
    std::string unfitPath;
};
int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const ProbeSource& source, const BatchSave& save);

// `vok --csv`: loads and fits the measurement in the same way and writes its
// results as CSV (csv_file.h) to csvPath, or to standard output when csvPath
// is empty or "-". A file is written beside its place and renamed into it, as
// the results file is. Returns 0, or 1 after one line on standard error.
int runCsv(const std::string& measurementPath, const std::string& csvPath);
int runCsv(const std::string& measurementPath, const std::string& csvPath,
           const std::string& settingsPath);
int runCsv(const std::string& measurementPath, const std::string& csvPath,
           const ProbeSource& source);

// Sets up a load of the measurement with the probe of `source` (for the
// settings file: the `stored` probe, read from its head by the caller).
void prepareConversionLoad(LoadSettings& load, const std::string& measurementPath,
                           const ProbeSource& source, const ProbeGeometry& stored);

// After a conversion's load: false, after one line on standard error saying
// how to describe the probe, when the probe it used is not described or
// cannot be (probeFault). conversionProbeProblem gives that line (without
// "vok: "), empty when the probe is fine.
bool checkConversionProbe(const LoadSettings& load, const ProbeSource& source);
std::string conversionProbeProblem(const LoadSettings& load, const ProbeSource& source);

// One line on standard error when the measurement held more points than a
// sweep keeps (and only the first ones were converted).
void reportPointsBeyondCapacity(const LoadSettings& load);

// The steps that every conversion shares (vok --nec uses them too).
// Loads and fits the measurement with the probe of `source`; null, after one
// line on standard error, when nothing could be loaded or the probe cannot be
// fitted with (checkConversionProbe).
SweepPointer loadForBatch(const std::string& measurementPath, const ProbeSource& source,
                          LoadSettings& load);
// The same with the line in `problem` (without "vok: ") instead.
SweepPointer loadForBatch(const std::string& measurementPath, const ProbeSource& source,
                          LoadSettings& load, std::string& problem);
// False, after one line on standard error, when the output ("-": standard
// output) would replace the measurement or its companion file; outputProblem
// gives that line (without "vok: "), empty when the output is no input.
bool outputIsNoInput(const LoadSettings& load, const std::string& outputPath);
std::string outputProblem(const LoadSettings& load, const std::string& outputPath);
// One line on standard error when no soil fits some of the points.
void reportUnfittedPoints(const Sweep& sweep);

}  // namespace vok
