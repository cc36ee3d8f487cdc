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
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/conversion.h"
#include "input/measurement_reader.h"
#include "platform/process.h"
#include "tests/support/measurement_writer.h"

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
        load->loadOrigin = -1;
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
            impedance[i] = clampImpedance(reflectionToImpedance({re, im}, {}, {}, {}, 0, 50));
            ++i;
        }
    }
    LoadReport report;
    for (auto _ : state) {
        report = {};
        resetFit(*fit, geometry);
        for (int i = 0; i < sweepCapacity; ++i) {
            fitPoint(*fit, *sweep, i, frequency[i], impedance[i]);
            report.fitPasses += fit->passCount;
            report.fitEvaluations += fit->evaluationCount;
            if (fit->passCount > report.mostFitPasses) report.mostFitPasses = fit->passCount;
        }
        benchmark::DoNotOptimize(sweep->permittivity[sweepCapacity - 1]);
    }
    reportPerPoint(state, report, sweepCapacity);
}
BENCHMARK(BM_FitOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef VOK_PROGRAM
// User plus system time of the waited-for children so far, in seconds.
double childrenCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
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
