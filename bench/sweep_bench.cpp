// What `vok --sweep` adds to the instrument's own sweep, for 401 points:
//
//   BM_CheckReply401        the check of a 401-point scan reply and the
//                           file's text alone
//   BM_CheckAndSave401      the check of a 401-point scan reply, the file's
//                           text and its safe save (target: below 2 ms);
//                           durable:1 flushes the file and its folder to the
//                           disk (a folder outside $TMPDIR), durable:0 not
//   BM_SweepToSavedFile401  the whole sweep in this process, from opening the
//                           port to the saved file, against the tests'
//                           simulated instrument on a pseudo-terminal that
//                           answers at once (its sweep takes no time): all of
//                           it is what vok adds (target: below 50 ms)
//   BM_VokSweepRun401       the built `vok --sweep DEVICE M.s1p M.txt` from
//                           start to exit, and BM_VokConvert401 `vok M.s1p
//                           M.txt` alone: their difference is the sweep's
//                           part of a whole run, process start included
//
// The pseudo-terminal's simulator runs in a thread of this program.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "input/instrument_shell.h"
#include "model/probe_geometry.h"
#include "platform/process.h"
#include "platform/regular_file.h"
#include "tests/support/instrument_simulator.h"
#include "tests/support/test_files.h"
#include "tests/support/typical_probe.h"
#include "vok/instrument_sweep.h"
#include "vok/shell_state.h"

using namespace vok;

namespace {

constexpr InstrumentGrid grid401{1000000, 30000000, 401};

SimulatorSetup setup401() {
    SimulatorSetup setup;
    setup.start = grid401.start;
    setup.stop = grid401.stop;
    setup.points = grid401.points;
    setup.banner = false;
    return setup;
}

// A reply as the simulated instrument prints it.
std::string replyBody401() {
    const SimulatorSetup setup = setup401();
    std::string body;
    for (int i = 0; i < grid401.points; ++i) {
        const std::uint32_t hertz = gridFrequency(grid401, i);
        const Complex s11 = InstrumentSimulator::reflectionAt(setup, hertz);
        body += std::to_string(hertz) + " " +
                InstrumentSimulator::firmwareFloat(static_cast<float>(s11.re)) + " " +
                InstrumentSimulator::firmwareFloat(static_cast<float>(s11.im)) + " \r\n";
    }
    return body;
}

int writeText(int descriptor, const void* content) {
    const std::string& text = *static_cast<const std::string*>(content);
    return writeFully(descriptor, text.data(), text.size());
}

void BM_CheckAndSave401(benchmark::State& state) {
    const bool durable = state.range(0) != 0;
    const std::string body = replyBody401();
    // Outside $TMPDIR a kept file is flushed to the disk; inside it is not.
    const std::string folder =
        durable ? std::string(VOK_BINARY_DIR) + "/bench-sweep" : "/tmp/vok-bench-sweep";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/hole.s1p";
    InstrumentIdentity identity;
    identity.board = "NanoVNA-H 4";
    identity.firmware = "1.2.40";
    std::vector<ScanPoint> points;
    points.reserve(grid401.points);
    std::string text;
    for (auto _ : state) {
        ScanReplyProblem problem;
        if (!checkScanReply(body, grid401, points, problem)) state.SkipWithError("reply refused");
        writeInstrumentFileText(points, {"2026-03-01 14:02:33", &identity, true, 1000}, text);
        ReplaceFailure failure;
        if (replaceFile(path, writeText, &text,
                        durable ? Durability::Kept : Durability::KeptOutsideTemporary,
                        failure) != ReplaceOutcome::Replaced)
            state.SkipWithError("save failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CheckAndSave401)->ArgName("durable")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The check and the file's text alone, without the save.
void BM_CheckReply401(benchmark::State& state) {
    const std::string body = replyBody401();
    InstrumentIdentity identity;
    std::vector<ScanPoint> points;
    points.reserve(grid401.points);
    std::string text;
    for (auto _ : state) {
        ScanReplyProblem problem;
        if (!checkScanReply(body, grid401, points, problem)) state.SkipWithError("reply refused");
        writeInstrumentFileText(points, {"2026-03-01 14:02:33", &identity, true, 1000}, text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_CheckReply401)->Unit(benchmark::kMicrosecond);

void BM_SweepToSavedFile401(benchmark::State& state) {
    InstrumentSimulator instrument(setup401());
    TempDir folder;
    SweepSettings settings;
    settings.device = instrument.devicePath();
    settings.measurement = folder.file("hole.s1p");
    for (auto _ : state) {
        const SweepOutcome outcome = runInstrumentSweep(settings, {});
        if (outcome.failure.kind != SweepFailureKind::None) state.SkipWithError("sweep failed");
    }
}
BENCHMARK(BM_SweepToSavedFile401)->Unit(benchmark::kMillisecond)->UseRealTime();

// vok started as a user starts it, in a folder of its own with the probe of
// the tests.
struct VokFolder {
    TempDir dir;
    VokFolder() {
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
        writeProbeSettings(dir.file("vok.ini"), typicalProbe());
    }
};

void BM_VokSweepRun401(benchmark::State& state) {
    InstrumentSimulator instrument(setup401());
    VokFolder folder;
    for (auto _ : state) {
        const int code = runProgramQuietly(
            folder.dir.file("vok"), {"vok", "--sweep", instrument.devicePath(),
                                     folder.dir.file("hole.s1p"), folder.dir.file("hole.txt")});
        if (code != 0) state.SkipWithError("vok --sweep failed");
    }
}
BENCHMARK(BM_VokSweepRun401)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VokConvert401(benchmark::State& state) {
    InstrumentSimulator instrument(setup401());
    VokFolder folder;
    SweepSettings settings;
    settings.device = instrument.devicePath();
    settings.measurement = folder.dir.file("hole.s1p");
    if (runInstrumentSweep(settings, {}).failure.kind != SweepFailureKind::None) {
        state.SkipWithError("sweep failed");
        return;
    }
    for (auto _ : state) {
        const int code =
            runProgramQuietly(folder.dir.file("vok"),
                              {"vok", folder.dir.file("hole.s1p"), folder.dir.file("hole.txt")});
        if (code != 0) state.SkipWithError("vok failed");
    }
}
BENCHMARK(BM_VokConvert401)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
