#include "vok/batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/printable_name.h"
#include "input/measurement_reader.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "vok/csv_file.h"
#include "vok/results_file.h"
#include "vok/settings_file.h"
#include "vok/shell_state.h"

namespace vok {

int runBatch(const std::string& measurementPath, const std::string& resultsPath) {
    return runBatch(measurementPath, resultsPath, settingsFilePath(false));
}

// Loads and fits the measurement with the probe of the settings file (or of
// the file's own dimensions line). Null, after one line on standard error,
// when nothing could be loaded.
SweepPointer loadForBatch(const std::string& measurementPath, const std::string& settingsPath,
                          LoadSettings& load) {
    // Without a valid settings file every field of the probe stays zero unless
    // the measurement file has a dimensions line (a fresh load takes it).
    const SettingsHead head = readSettingsHead(settingsPath);
    load.measurementPath = measurementPath;
    load.loadOrigin = LoadOrigin::FreshTakingDimensions;
    load.geometry = head.geometry;
    load.keepCurves = false;  // nothing plots them
    SweepPointer sweep = newSweep();
    if (sweep == nullptr) {
        std::fprintf(stderr, "vok: not enough memory for a sweep of %d points\n", sweepCapacity);
        return nullptr;
    }
    // The load writes the frequency and result columns of every point once:
    // mapped in one request they take a fraction of the time of a page fault
    // per page (the other columns are left untouched).
    mapPagesNow(sweep->frequency, sizeof sweep->frequency);
    mapPagesNow(
        sweep->permittivity,
        static_cast<std::size_t>(reinterpret_cast<char*>(sweep->fitResidual + sweepCapacity) -
                                 reinterpret_cast<char*>(sweep->permittivity)));
    auto fit = std::make_unique<FitState>();

    loadMeasurement(load, *sweep, *fit);
    if (sweep->lastIndex < 0) {
        std::fprintf(stderr, "vok: %s\n", describeLoadFailure(load).c_str());
        return nullptr;
    }
    return sweep;
}

// False, after one line on standard error, when the output would replace the
// measurement or its companion file. Standard output ("-") is checked through
// its name: "vok --csv a.s1p >> a.s1p" would add the table to the measurement.
bool outputIsNoInput(const LoadSettings& load, const std::string& outputPath) {
    const bool standardOutput = outputPath == "-";
    for (const std::string* input : {&load.measurementPath, &load.companionPath}) {
        if (!input->empty() && sameFile(*input, standardOutput ? "/dev/stdout" : outputPath)) {
            if (standardOutput) {
                std::fprintf(stderr,
                             "vok: the standard output goes to '%s', the file being converted; it "
                             "is left as it is\n",
                             printableName(*input).c_str());
            } else {
                std::fprintf(stderr, "vok: '%s' is the file being converted; it is left as it is\n",
                             printableName(outputPath).c_str());
            }
            return false;
        }
    }
    return true;
}

// The results are written all the same; the line tells a script or a person
// that some of them are not soil properties at all.
void reportUnfittedPoints(const Sweep& sweep) {
    const int unfitted = unfittedPointCount(sweep);
    if (unfitted > 0)
        std::fprintf(stderr, "vok: no soil fits the measurement at %d of %d points\n", unfitted,
                     sweep.lastIndex + 1);
}

namespace {

// What `vok --csv` writes: the sweep, and whether its skin depths are in metres.
struct CsvContent {
    const Sweep* sweep;
    bool metricUnits;
};

int writeCsvContent(int descriptor, const void* content) {
    const auto& csv = *static_cast<const CsvContent*>(content);
    return writeCsv(descriptor, *csv.sweep, csv.metricUnits);
}

}  // namespace

int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const std::string& settingsPath) {
    auto load = std::make_unique<LoadSettings>();
    const SweepPointer sweep = loadForBatch(measurementPath, settingsPath, *load);
    if (sweep == nullptr || !outputIsNoInput(*load, resultsPath)) return 1;
    std::string error;
    if (!saveResultsFile(resultsPath, *sweep, error)) {
        std::fprintf(stderr, "vok: %s\n", error.c_str());
        return 1;
    }
    reportUnfittedPoints(*sweep);
    return 0;
}

int runCsv(const std::string& measurementPath, const std::string& csvPath) {
    return runCsv(measurementPath, csvPath, settingsFilePath(false));
}

int runCsv(const std::string& measurementPath, const std::string& csvPath,
           const std::string& settingsPath) {
    const bool toStandardOutput = csvPath.empty() || csvPath == "-";
    auto load = std::make_unique<LoadSettings>();
    const SweepPointer sweep = loadForBatch(measurementPath, settingsPath, *load);
    if (sweep == nullptr || !outputIsNoInput(*load, toStandardOutput ? "-" : csvPath)) return 1;
    const CsvContent csv = {sweep.get(), load->geometry.metricUnits != 0};
    if (toStandardOutput) {
        if (const int error = writeCsvContent(STDOUT_FILENO, &csv); error != 0) {
            std::fprintf(stderr, "vok: cannot write the standard output: %s\n",
                         std::strerror(error));
            return 1;
        }
    } else {
        std::string error;
        if (!saveFileContent(csvPath, writeCsvContent, &csv, error)) {
            std::fprintf(stderr, "vok: %s\n", error.c_str());
            return 1;
        }
    }
    reportUnfittedPoints(*sweep);
    return 0;
}

}  // namespace vok
