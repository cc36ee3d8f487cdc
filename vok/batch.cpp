/*
 * Runs the command-line conversions: it loads a measurement, checks the probe that the loaded
 * sweep was computed with, refuses any output that names one of the files being read, and writes a
 * results file (with an optional file of unfitted points) or a CSV table. The probe comes from the
 * ProbeSource: the command-line probe when there is one, otherwise the file's dimensions line or
 * the probe stored in the settings file. Every runBatch and runCsv overload ends in the
 * ProbeSource form, and both of those go through loadForBatch and then outputProblem before
 * writing anything. They return 0 on success and 1 on any failure, with the reason on standard
 * error.
 */
#include "vok/batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/printable_name.h"
#include "input/dimensions_line.h"
#include "input/measurement_reader.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"
#include "vok/csv_file.h"
#include "vok/results_file.h"
#include "vok/settings_file.h"
#include "vok/shell_state.h"

namespace vok {

int runBatch(const std::string& measurementPath, const std::string& resultsPath) {
    // Uses the default settings file and no command-line probe.
    return runBatch(measurementPath, resultsPath, ProbeSource{settingsFilePath(false), {}});
}

int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const std::string& settingsPath) {
    return runBatch(measurementPath, resultsPath, ProbeSource{settingsPath, {}});
}

namespace {

// A length of the probe in its own units, for messages: "80 mm", "3.2 in".
std::string probeLength(const ProbeGeometry& probe, float metres) {
    // 48 characters hold any "%g" value plus its unit. Example: 0.08 m gives "80 mm" in metric
    // units and 0.0254 m gives "1 in" otherwise.
    char text[48];
    // + 0.0 makes the -0 of a length typed as "-0" the zero it is.
    if (probe.metricUnits != 0)
        std::snprintf(text, sizeof text, "%g mm", static_cast<double>(metres) * 1000 + 0.0);
    else
        std::snprintf(text, sizeof text, "%g in", static_cast<double>(metres) / 0.0254 + 0.0);
    return text;
}

std::string describeProbeFault(ProbeFault fault, const ProbeGeometry& probe) {
    switch (fault) {
        case ProbeFault::None:
            break;
        case ProbeFault::NotDescribed:
            return "its buried length, rod spacing and rod diameter are all 0";
        case ProbeFault::NotBuried:
            return "the buried length is " + probeLength(probe, probe.buriedLength);
        case ProbeFault::NoRodDiameter:
            return "the rod diameter is " + probeLength(probe, probe.rodDiameter);
        case ProbeFault::SpacingNotAboveDiameter:
            return "the rod spacing (" + probeLength(probe, probe.rodSpacing) +
                   ") is not above the rod diameter (" + probeLength(probe, probe.rodDiameter) +
                   ")";
        case ProbeFault::NoConductorSize:
            return "the connecting wire or strap is " + probeLength(probe, probe.conductorSize) +
                   " wide";
    }
    // Reached for ProbeFault::None, which has no description.
    return {};
}

}  // namespace

void prepareConversionLoad(LoadSettings& load, const std::string& measurementPath,
                           const ProbeSource& source, const ProbeGeometry& stored) {
    load.measurementPath = measurementPath;
    // The command-line probe wins over both the settings file and the dimensions line.
    if (source.probe) {
        // The command line's probe stands for this run whatever the file says.
        load.geometry = *source.probe;
        load.loadOrigin = LoadOrigin::FreshKeepingProbe;
    } else {
        // A fresh load takes the file's dimensions line when it has one.
        load.geometry = stored;
        load.loadOrigin = LoadOrigin::FreshTakingDimensions;
    }
}

std::string conversionProbeProblem(const LoadSettings& load, const ProbeSource& source) {
    // The probe is judged only after the load, because a dimensions line in the file can replace
    // the geometry set by prepareConversionLoad.
    const ProbeFault fault = probeFault(load.geometry);
    if (fault == ProbeFault::None) return {};
    const std::string measurement = "'" + printableName(load.measurementPath) + "'";
    // A fresh load that took the file's dimensions line keeps its probe from then on.
    const bool fromFile = !source.probe && load.loadOrigin == LoadOrigin::FreshKeepingProbe;
    // An all-zero probe from the settings: none stored, or one that was never
    // typed into the panel.
    if (fault == ProbeFault::NotDescribed && !source.probe && !fromFile) {
        return "no probe is described for " + measurement + ": give --dimensions \"" +
               dimensionsTextForm +
               "\", a !Dimensions line in the file, or the probe in the panel (vok MEASUREMENT)";
    }
    const std::string reason = describeProbeFault(fault, load.geometry);
    if (source.probe) return "--dimensions describes no probe that can be: " + reason;
    if (fromFile) {
        return "the !Dimensions line of " + measurement +
               " describes no probe that can be: " + reason + "; correct it or give --dimensions";
    }
    return "the probe stored in '" + printableName(source.settingsPath) + "' cannot be: " + reason +
           "; correct it in the panel (vok MEASUREMENT) or give --dimensions";
}

bool checkConversionProbe(const LoadSettings& load, const ProbeSource& source) {
    const std::string problem = conversionProbeProblem(load, source);
    if (problem.empty()) return true;
    std::fprintf(stderr, "vok: %s\n", problem.c_str());
    return false;
}

void reportPointsBeyondCapacity(const LoadSettings& load) {
    if (load.report.pointsBeyondCapacity) {
        std::fprintf(stderr, "vok: '%s' holds more than %d points; the first %d are converted\n",
                     printableName(load.measurementPath).c_str(), sweepCapacity, sweepCapacity);
    }
}

SweepPointer loadForBatch(const std::string& measurementPath, const ProbeSource& source,
                          LoadSettings& load, std::string& problem) {
    problem.clear();
    // Without a valid settings file every field of the stored probe is zero.
    const SettingsHead head = source.probe ? SettingsHead{} : readSettingsHead(source.settingsPath);
    prepareConversionLoad(load, measurementPath, source, head.geometry);
    // The curves are dropped because a batch run only writes numbers.
    load.keepCurves = false;  // nothing plots them
    SweepPointer sweep = newSweep();
    if (sweep == nullptr) {
        problem = "not enough memory for a sweep of " + std::to_string(sweepCapacity) + " points";
        return nullptr;
    }
    // The load writes the frequency and result columns of every point once:
    // mapped in one request they take a fraction of the time of a page fault
    // per page (the other columns are left untouched).
    mapPagesNow(sweep->frequency, sizeof sweep->frequency);
    // The span runs from the permittivity column to the end of fitResidual. It relies on those
    // result columns lying next to each other, in that order, inside Sweep.
    mapPagesNow(
        sweep->permittivity,
        static_cast<std::size_t>(reinterpret_cast<char*>(sweep->fitResidual + sweepCapacity) -
                                 reinterpret_cast<char*>(sweep->permittivity)));
    auto fit = std::make_unique<FitState>();

    loadMeasurement(load, *sweep, *fit);
    // A lastIndex below 0 means no point was loaded. The reason is then taken from the load
    // report.
    if (sweep->lastIndex < 0) {
        problem = describeLoadFailure(load);
        return nullptr;
    }
    // A sweep loaded with an impossible probe is discarded rather than written.
    problem = conversionProbeProblem(load, source);
    if (!problem.empty()) return nullptr;
    return sweep;
}

SweepPointer loadForBatch(const std::string& measurementPath, const ProbeSource& source,
                          LoadSettings& load) {
    std::string problem;
    SweepPointer sweep = loadForBatch(measurementPath, source, load, problem);
    // The failure is printed here, so callers of this overload only test for null.
    if (sweep == nullptr) std::fprintf(stderr, "vok: %s\n", problem.c_str());
    return sweep;
}

// Standard output ("-") is checked through its name: "vok --csv a.s1p >>
// a.s1p" would add the table to the measurement.
std::string outputProblem(const LoadSettings& load, const std::string& outputPath) {
    const bool standardOutput = outputPath == "-";
    // Both the measurement and its companion file are protected. An empty companion path, meaning
    // no companion file, is skipped.
    for (const std::string* input : {&load.measurementPath, &load.companionPath}) {
        // "/dev/stdout" names whatever standard output is open on, so a shell redirection into the
        // input is caught before anything is written.
        if (!input->empty() && sameFile(*input, standardOutput ? "/dev/stdout" : outputPath)) {
            if (standardOutput) {
                return "the standard output goes to '" + printableName(*input) +
                       "', the file being converted; it is left as it is";
            }
            return "'" + printableName(outputPath) +
                   "' is the file being converted; it is left as it is";
        }
    }
    return {};
}

bool outputIsNoInput(const LoadSettings& load, const std::string& outputPath) {
    const std::string problem = outputProblem(load, outputPath);
    if (problem.empty()) return true;
    std::fprintf(stderr, "vok: %s\n", problem.c_str());
    return false;
}

// The results are written all the same; the line tells a script or a person
// that some of them are not soil properties at all.
void reportUnfittedPoints(const Sweep& sweep) {
    // The count covers points 0 to lastIndex, so the message shows lastIndex + 1 as the total.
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

// Adapter for saveFileContent's callback, which carries the sweep and its units through a void
// pointer. It returns writeCsv's result, where 0 means success.
int writeCsvContent(int descriptor, const void* content) {
    const auto& csv = *static_cast<const CsvContent*>(content);
    return writeCsv(descriptor, *csv.sweep, csv.metricUnits);
}

}  // namespace

int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const ProbeSource& source) {
    return runBatch(measurementPath, resultsPath, source, BatchSave{});
}

int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const ProbeSource& source, const std::string& unfitPath) {
    BatchSave save;
    save.unfitPath = unfitPath;
    return runBatch(measurementPath, resultsPath, source, save);
}

int runBatch(const std::string& measurementPath, const std::string& resultsPath,
             const ProbeSource& source, const BatchSave& save) {
    const std::string& unfitPath = save.unfitPath;
    // The string comparison catches identical names whatever sameFile reports for them.
    if (!unfitPath.empty() && (unfitPath == resultsPath || sameFile(unfitPath, resultsPath))) {
        std::fprintf(stderr,
                     "vok: --unfit names the results file '%s'; give it a file of its own\n",
                     printableName(resultsPath).c_str());
        return 1;
    }
    auto load = std::make_unique<LoadSettings>();
    std::string problem;
    const SweepPointer sweep = loadForBatch(measurementPath, source, *load, problem);
    // The outputs are checked only once the load has succeeded. Otherwise problem keeps the load's
    // reason.
    if (sweep != nullptr) problem = outputProblem(*load, resultsPath);
    if (problem.empty() && !unfitPath.empty()) problem = outputProblem(*load, unfitPath);
    if (problem.empty()) {
        if (save.replaceNothing)
            saveNewResultsFile(resultsPath, *sweep, problem);
        else
            saveResultsFile(resultsPath, *sweep, problem);
    }
    // Any failure from the load, the output checks or the results save ends the run here, with
    // save.failureTail appended to the message.
    if (!problem.empty()) {
        std::fprintf(stderr, "vok: %s%s\n", problem.c_str(), save.failureTail.c_str());
        return 1;
    }
    std::string error;
    // The unfit file is written only after the results are saved. If it fails, the run still
    // returns 1, and the message says where the results went.
    if (!unfitPath.empty() && !saveTextFile(unfitPath, unfitPointsText(*sweep), error)) {
        std::fprintf(stderr, "vok: %s (the results are saved in '%s')\n", error.c_str(),
                     printableName(resultsPath).c_str());
        return 1;
    }
    // These warnings follow a successful write only, so a failed run prints only the one reason.
    reportPointsBeyondCapacity(*load);
    reportUnfittedPoints(*sweep);
    return 0;
}

int runCsv(const std::string& measurementPath, const std::string& csvPath) {
    return runCsv(measurementPath, csvPath, ProbeSource{settingsFilePath(false), {}});
}

int runCsv(const std::string& measurementPath, const std::string& csvPath,
           const std::string& settingsPath) {
    return runCsv(measurementPath, csvPath, ProbeSource{settingsPath, {}});
}

int runCsv(const std::string& measurementPath, const std::string& csvPath,
           const ProbeSource& source) {
    // An empty path and "-" both mean standard output. outputIsNoInput is given "-" in both cases
    // so the /dev/stdout check applies.
    const bool toStandardOutput = csvPath.empty() || csvPath == "-";
    auto load = std::make_unique<LoadSettings>();
    const SweepPointer sweep = loadForBatch(measurementPath, source, *load);
    if (sweep == nullptr || !outputIsNoInput(*load, toStandardOutput ? "-" : csvPath)) return 1;
    // Skin depths follow the units of the probe the load actually used, which may come from the
    // file's dimensions line.
    const CsvContent csv = {sweep.get(), load->geometry.metricUnits != 0};
    if (toStandardOutput) {
        // The value returned is an errno-style code, so strerror can describe it.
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
    reportPointsBeyondCapacity(*load);
    reportUnfittedPoints(*sweep);
    return 0;
}

}  // namespace vok
