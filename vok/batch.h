// vok's batch conversion: measurement file in, results file out, exit code.
#pragma once

#include <string>

#include "input/measurement_reader.h"
#include "input/sweep.h"

namespace vok {

// Loads and fits the measurement with the probe of the settings file (or of the
// file's own dimensions line) and writes the results file. Returns 0 when the
// results were written (with one line on standard error when no soil fits some
// of the points); otherwise prints one line on standard error saying why,
// leaves no results file behind and returns 1.
int runBatch(const std::string& measurementPath, const std::string& resultsPath);

// The same with the settings file named explicitly (tests use their own).
int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const std::string& settingsPath);

// `vok --csv`: loads and fits the measurement in the same way and writes its
// results as CSV (csv_file.h) to csvPath, or to standard output when csvPath
// is empty or "-". A file is written beside its place and renamed into it, as
// the results file is. Returns 0, or 1 after one line on standard error.
int runCsv(const std::string& measurementPath, const std::string& csvPath);
int runCsv(const std::string& measurementPath, const std::string& csvPath,
           const std::string& settingsPath);

// The steps that every conversion shares (vok --nec uses them too).
// Loads and fits the measurement with the probe of the settings file (or of
// the file's own dimensions line); null, after one line on standard error,
// when nothing could be loaded.
SweepPointer loadForBatch(const std::string& measurementPath, const std::string& settingsPath,
                          LoadSettings& load);
// False, after one line on standard error, when the output ("-": standard
// output) would replace the measurement or its companion file.
bool outputIsNoInput(const LoadSettings& load, const std::string& outputPath);
// One line on standard error when no soil fits some of the points.
void reportUnfittedPoints(const Sweep& sweep);

}  // namespace vok
