// The console panel's answer to an edit: from the Enter that commits a new rod
// length to the redrawn panel, with the reload and refit of an 8192-point
// one-port Touchstone file in between. One screen refresh is the budget
// (under 50 ms). A read-out frequency commit, which needs no reload, is
// measured alongside.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/measurement_writer.h"
#include "vok/session.h"

using namespace vok;

namespace {

struct BenchFile {
    std::string directory;
    std::string path;
    BenchFile() {
        char pattern[] = "/tmp/vok-panel-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        directory = pattern;
        path = directory + "/probe.s1p";
        MeasurementPlan plan;
        plan.points = sweepCapacity;
        plan.startMhz = 0.1;
        plan.stopMhz = 300;
        plan.soil = {18, 12, -0.12, 0.25};
        plan.digits = 10;
        if (!writeMeasurementFile(path, plan)) std::abort();
    }
    ~BenchFile() {
        std::remove(path.c_str());
        ::rmdir(directory.c_str());
    }
};

const BenchFile& benchFile() {
    static const BenchFile file;
    return file;
}

struct Panel {
    std::unique_ptr<ShellState> shell = std::make_unique<ShellState>();
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::unique_ptr<FitState> fit = std::make_unique<FitState>();
    std::unique_ptr<PanelSession> session;
    Panel() {
        shell->load.measurementPath = benchFile().path;
        shell->readoutFrequency = 10;
        SessionHooks hooks;
        hooks.save = [] {};
        session = std::make_unique<PanelSession>(*shell, *sweep, *fit, hooks);
        session->start();
    }
    void type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) session->handle(ConsoleEvent::typed(*c));
    }
    void enter() { session->handle(ConsoleEvent::keyPress(ConsoleKey::Enter)); }
};

// Rod Buried alternates between two lengths so that every commit changes the
// probe; the timed part is the Enter: reload, refit and redraw.
void BM_EditReloadsAndRedraws(benchmark::State& state) {
    Panel panel;
    if (panel.sweep->lastIndex != sweepCapacity - 1) {
        state.SkipWithError("the measurement did not load");
        return;
    }
    panel.session->handle(ConsoleEvent::keyPress(ConsoleKey::Down));
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        panel.type(longer ? "310" : "300");
        longer = !longer;
        state.ResumeTiming();
        panel.enter();
        benchmark::DoNotOptimize(panel.session->grid().cell(15, 4));
    }
    state.counters["points"] = panel.sweep->lastIndex + 1;
}
BENCHMARK(BM_EditReloadsAndRedraws)->Unit(benchmark::kMillisecond);

void BM_ReadoutCommitRedraws(benchmark::State& state) {
    Panel panel;
    bool higher = false;
    for (auto _ : state) {
        state.PauseTiming();
        panel.type(higher ? "250" : "25");
        higher = !higher;
        state.ResumeTiming();
        panel.enter();
        benchmark::DoNotOptimize(panel.session->grid().cell(15, 4));
    }
}
BENCHMARK(BM_ReadoutCommitRedraws)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
