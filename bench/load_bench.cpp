// Load and fit of an 8192-point one-port Touchstone file of a smoothly varying
// soil, against the fit of the same impedances alone, and whole `vok` batch
// runs of that file. The file is written at start into a temporary directory.
//
// Counters: per point time, model evaluations and simplex passes per point;
// for whole runs, the run's own CPU time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/conversion.h"
#include "input/measurement_reader.h"
#include "model/probe_model.h"
#include "platform/process.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

MeasurementPlan benchPlan() {
    MeasurementPlan plan;
    plan.points = sweepCapacity;
    plan.startMhz = 0.1;
    plan.stopMhz = 300;
    plan.soil = {18, 12, -0.12, 0.25};
    plan.dimensions = "300 20 80 10 2 0 0 0 mm d";
    plan.digits = 10;
    return plan;
}

// The benchmark file, written once; removed at exit.
struct BenchFile {
    std::string directory;
    std::string path;
    std::string resultsPath;  // written by the whole runs
    BenchFile() {
        char pattern[] = "/tmp/vok-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        directory = pattern;
        path = directory + "/probe.s1p";
        resultsPath = directory + "/out.txt";
        if (!writeMeasurementFile(path, benchPlan())) std::abort();
    }
    ~BenchFile() {
        std::remove(path.c_str());
        std::remove(resultsPath.c_str());
        ::rmdir(directory.c_str());
    }
};

const BenchFile& benchFile() {
    static BenchFile file;
    return file;
}

void reportPerPoint(benchmark::State& state, const LoadReport& report, int points) {
    state.counters["per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * points,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["evaluations_per_point"] = static_cast<double>(report.fitEvaluations) / points;
    state.counters["passes_per_point"] = static_cast<double>(report.fitPasses) / points;
    state.counters["most_passes"] = static_cast<double>(report.mostFitPasses);
}

void BM_LoadAndFit(benchmark::State& state) {
    auto load = std::make_unique<LoadSettings>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    load->measurementPath = benchFile().path;
    for (auto _ : state) {
        load->loadOrigin = LoadOrigin::FreshTakingDimensions;
        loadMeasurement(*load, *sweep, *fit);
        benchmark::DoNotOptimize(sweep->permittivity[sweep->lastIndex]);
    }
    if (sweep->lastIndex != sweepCapacity - 1) state.SkipWithError("the file did not load whole");
    reportPerPoint(state, load->report, sweepCapacity);
}
BENCHMARK(BM_LoadAndFit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same fits without reading the file: impedances prepared beforehand.
void BM_FitOnly(benchmark::State& state) {
    auto load = std::make_unique<LoadSettings>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    const MeasurementPlan plan = benchPlan();
    const ProbeGeometry geometry = planGeometry(plan);
    // The impedances the reader hands to the fit, computed once from the file.
    load->measurementPath = benchFile().path;
    loadMeasurement(*load, *sweep, *fit);
    std::vector<double> frequency(sweepCapacity);
    std::vector<Complex> impedance(sweepCapacity);
    {
        std::string text;
        std::FILE* file = std::fopen(benchFile().path.c_str(), "rb");
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
        int i = 0;
        std::size_t start = 0;
        while (start < text.size() && i < sweepCapacity) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.empty() || line[0] == '!' || line[0] == '#') continue;
            double f = 0, re = 0, im = 0;
            std::sscanf(line.c_str(), "%lf %lf %lf", &f, &re, &im);
            frequency[i] = f;
            impedance[i] =
                clampImpedance(reflectionToImpedance({re, im}, {}, {}, {}, CmMode::None, 50));
            ++i;
        }
    }
    LoadReport report;
    for (auto _ : state) {
        report = {};
        resetFit(*fit, geometry);
        for (int i = 0; i < sweepCapacity; ++i) {
            storeFitResult(*sweep, i, fitPoint(*fit, frequency[i], impedance[i]));
            report.fitPasses += fit->passCount;
            report.fitEvaluations += fit->evaluationCount;
            if (fit->passCount > report.mostFitPasses) report.mostFitPasses = fit->passCount;
        }
        benchmark::DoNotOptimize(sweep->permittivity[sweepCapacity - 1]);
    }
    reportPerPoint(state, report, sweepCapacity);
}
BENCHMARK(BM_FitOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The longest fit searches that still end on their own, one point each: the
// second point of a file whose first point fits to permittivity 0 (some 13,000
// passes), and the longest search found by a random search over probes,
// frequencies, start values and soils within the results' range, refined by
// hill climbing on the pass count (close to a million passes: a start far from
// the soil, crawling along a narrow valley of the error). Counters: the
// search's passes and its CPU time per pass; safeguard is the time a search
// that never ended would take before the safeguard stops it.
struct HardFit {
    const char* name;
    ProbeGeometry geometry;
    double frequencyMhz;
    float seedPermittivity, seedConductivity;
    Complex measured;
};

HardFit hardFit(int which) {
    HardFit fit;
    if (which == 0) {
        fit.name = "second point after a fit to permittivity 0";
        fit.geometry.buriedLength = 0.74f;
        fit.geometry.rodSpacing = 0.283f;
        fit.geometry.rodDiameter = 0.0154f;
        fit.geometry.conductorKind = 1;
        fit.geometry.conductorSize =
            static_cast<float>(0.000127 * std::pow(92.0, (36 - 4) * (1 / 39.0)));
        fit.geometry.shuntCapacitance = 0.272f;
        fit.geometry.metricUnits = 255;
        fit.frequencyMhz = 0.341459;
        fit.seedPermittivity = 0.1f;
        fit.seedConductivity = 7.105652f;
        fit.measured = {24.947804943714193, -13.248814770458049};
    } else {
        fit.name = "longest search found";
        fit.geometry.buriedLength = 0.811893241f;
        fit.geometry.rodSpacing = 0.0371382277f;
        fit.geometry.rodDiameter = 0.000890829269f;
        fit.geometry.conductorKind = 2;
        fit.geometry.conductorSize = 0.000430780962f;
        fit.geometry.metricUnits = 255;
        fit.frequencyMhz = 337.60794481568155;
        fit.seedPermittivity = 3065.76053f;
        fit.seedConductivity = 0.106788198f;
        fit.measured = probeInputImpedance(fit.geometry, fit.frequencyMhz, 8050.074557428753,
                                           2176.3698362056161);
    }
    return fit;
}

void BM_HardestFit(benchmark::State& state) {
    const HardFit hard = hardFit(static_cast<int>(state.range(0)));
    state.SetLabel(hard.name);
    FitState fit;
    for (auto _ : state) {
        resetFit(fit, hard.geometry);
        fit.seedPermittivity = hard.seedPermittivity;
        fit.seedConductivity = hard.seedConductivity;
        const FitResult result = fitPoint(fit, hard.frequencyMhz, hard.measured);
        benchmark::DoNotOptimize(result.permittivity);
    }
    if (fit.passCount >= maxFitPasses) state.SkipWithError("the search ran into the safeguard");
    state.counters["passes"] = static_cast<double>(fit.passCount);
    state.counters["per_pass"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(fit.passCount),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["safeguard"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(fit.passCount) / maxFitPasses,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HardestFit)->ArgName("case")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef VOK_PROGRAM
// User plus system time of the waited-for children so far, in seconds.
double childrenCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A whole `vok probe.s1p out.txt` run, started as zav starts it (posix_spawn,
// no shell) and timed from start to exit; the time is real time, the counter
// run_cpu_ms the run's own CPU time. The process start counts: it is part of
// every conversion. Argument 0 writes a new results file, as zav's runs and a
// first conversion do; 1 replaces the one of the run before, which costs the
// file system more (ext4 starts writing the new file out before the rename
// that replaces the old one).
void BM_WholeBatchRun(benchmark::State& state) {
    const bool replacing = state.range(0) != 0;
    const std::string& results = benchFile().resultsPath;
    const std::vector<std::string> arguments = {"vok", benchFile().path, results};
    double cpuSeconds = 0;
    for (auto _ : state) {
        if (!replacing) std::remove(results.c_str());
        const double cpuBefore = childrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int code = runProgramQuietly(VOK_PROGRAM, arguments);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        cpuSeconds += childrenCpuSeconds() - cpuBefore;
        state.SetIterationTime(elapsed.count());
        if (code != 0) {
            state.SkipWithError("vok did not convert the file");
            return;
        }
    }
    state.counters["run_cpu_ms"] = 1000 * cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeBatchRun)
    ->ArgName("replacing")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
#endif

}  // namespace

BENCHMARK_MAIN();
