// The panel started with an instrument (vok --sweep DEVICE MEASUREMENT): the
// instrument in its last row, F5 sweeping again with "Sweeping … (n s)" in the
// notice row, Esc cancelling, the results reloading from the new file. The
// loop's steps with a script, then the built program in tmux against the
// simulated instrument.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/probe_geometry.h"
#include "tests/support/instrument_simulator.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_terminal.h"
#include "tests/support/typical_probe.h"
#include "tools/measurement_writer.h"
#include "vok/panel.h"
#include "vok/session.h"
#include "vok/shell_state.h"

namespace {

// A sweep the script drives: it runs for as many looks as `looks` says.
struct FakeSweep {
    int looksLeft = 0;
    int starts = 0;
    int cancels = 0;
    bool saves = true;
    std::string nextPath;
    SessionHooks hooks() {
        SessionHooks hooks;
        hooks.save = [] {};
        hooks.startSweep = [this] {
            ++starts;
            looksLeft = 3;
            return true;
        };
        hooks.cancelSweep = [this] {
            ++cancels;
            saves = false;
        };
        hooks.sweepProgress = [this] {
            SweepProgress progress;
            progress.running = looksLeft > 0;
            progress.seconds = 3 - looksLeft;
            if (looksLeft > 0) {
                --looksLeft;
                return progress;
            }
            progress.saved = saves;
            progress.savedPath = nextPath;
            progress.notice = saves ? "" : "Sweep cancelled";
            progress.instrumentRow = "NanoVNA-H 4 1M-30M 101";
            return progress;
        };
        return hooks;
    }
};

TEST(SweepPanel, F5SweepsShowsTheSecondsAndReloadsTheNewFile) {
    TempDir dir;
    MeasurementPlan plan;
    ASSERT_TRUE(writeMeasurementFile(dir.file("north-1.s1p"), plan));
    plan.soil.permittivity = 30;
    ASSERT_TRUE(writeMeasurementFile(dir.file("north-2.s1p"), plan));
    auto shell = std::make_unique<ShellState>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    shell->load.measurementPath = dir.file("north-1.s1p");
    shell->readoutFrequency = 10;
    shell->instrumentRow = "NanoVNA-H 4 1.2.40 1M-30M";
    FakeSweep fake;
    fake.nextPath = dir.file("north-2.s1p");
    const ConsoleEvent look{};
    ScriptedConsole console({ConsoleEvent::keyPress(ConsoleKey::F5), look, look, look, look,
                             ConsoleEvent::keyPress(ConsoleKey::Escape)});
    EXPECT_EQ(runSession(*shell, *sweep, *fit, console, fake.hooks()), 0);
    ASSERT_EQ(console.screens.size(), 6u);
    const ConsoleGrid& first = console.screens[0];
    EXPECT_EQ(first.rows(), 17);
    EXPECT_EQ(first.rowText(17), "NanoVNA-H 4 1.2.40 1M-30M ");
    EXPECT_EQ(first.cell(1, 17).colour, consoleDarkGrey);
    EXPECT_EQ(first.rowText(2), "       north-1.s1p        ");
    EXPECT_EQ(console.screens[1].rowText(16), "Sweeping \u2026 (0 s)          ");
    EXPECT_EQ(console.screens[3].rowText(16), "Sweeping \u2026 (1 s)          ");
    EXPECT_EQ(console.screens[4].rowText(16), "Sweeping \u2026 (2 s)          ");
    const ConsoleGrid& after = console.screens[5];
    EXPECT_EQ(after.rowText(2), "       north-2.s1p        ");
    EXPECT_EQ(after.rowText(4).substr(0, 20), " Permittivity   30.0");
    EXPECT_EQ(after.rowText(16), std::string(26, ' '));
    EXPECT_EQ(after.rowText(17), "NanoVNA-H 4 1M-30M 101    ");
    EXPECT_EQ(shell->load.measurementPath, dir.file("north-2.s1p"));
    EXPECT_EQ(fake.starts, 1);
}

TEST(SweepPanel, EscCancelsTheSweepAndCloseEndsOnceItHasEnded) {
    TempDir dir;
    MeasurementPlan plan;
    ASSERT_TRUE(writeMeasurementFile(dir.file("hole.s1p"), plan));
    for (const ConsoleKey key : {ConsoleKey::Escape, ConsoleKey::Close}) {
        SCOPED_TRACE(static_cast<int>(key));
        auto shell = std::make_unique<ShellState>();
        auto sweep = std::make_unique<Sweep>();
        auto fit = std::make_unique<FitState>();
        shell->load.measurementPath = dir.file("hole.s1p");
        shell->instrumentRow = "NanoVNA 1M-30M 101";
        FakeSweep fake;
        bool saved = false;
        SessionHooks hooks = fake.hooks();
        hooks.save = [&saved] { saved = true; };
        const ConsoleEvent look{};
        ScriptedConsole console({ConsoleEvent::keyPress(ConsoleKey::F5), look,
                                 ConsoleEvent::keyPress(key), look, look,
                                 ConsoleEvent::keyPress(ConsoleKey::Down)});
        runSession(*shell, *sweep, *fit, console, hooks);
        EXPECT_EQ(fake.cancels, 1);
        EXPECT_TRUE(saved);
        EXPECT_EQ(shell->load.measurementPath, dir.file("hole.s1p")) << "the file stays";
        if (key == ConsoleKey::Escape) {
            // Cancelled, the panel goes on: the Down key moves the cursor.
            ASSERT_EQ(console.screens.size(), 7u);
            EXPECT_EQ(console.screens[5].rowText(16), "Sweep cancelled           ");
        } else {
            // Closed: the program ends once the sweep has.
            ASSERT_EQ(console.screens.size(), 5u);
        }
    }
    // Without an instrument, F5 does nothing.
    auto shell = std::make_unique<ShellState>();
    shell->load.measurementPath = dir.file("hole.s1p");
    EXPECT_EQ(handlePanelEvent(*shell, ConsoleEvent::keyPress(ConsoleKey::F5)), PanelAction::None);
    shell->instrumentRow = "NanoVNA";
    EXPECT_EQ(handlePanelEvent(*shell, ConsoleEvent::keyPress(ConsoleKey::F5)), PanelAction::Sweep);
    shell->inputBuffer = "1";
    EXPECT_EQ(handlePanelEvent(*shell, ConsoleEvent::keyPress(ConsoleKey::F5)), PanelAction::None);
}

void expectRestoredQuietly(const InstrumentSimulator& instrument, const SimulatorSetup& setup) {
    ASSERT_TRUE(instrument.waitUntilQuiet());
    const InstrumentSimulator::State state = instrument.state();
    EXPECT_EQ(state.points, setup.points);
    EXPECT_FALSE(state.paused);
}

std::string rowOf(const std::string& screen, int row) {
    std::size_t at = 0;
    for (int r = 1; r < row && at != std::string::npos; ++r) {
        at = screen.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return {};
    return screen.substr(at, screen.find('\n', at) - at);
}

TEST(SweepPanel, F5InTheProgramInATerminalSweepsTheNextHoleAndEscCancels) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    SimulatorSetup setup;
    setup.secondsPerPoint = 0.015;  // a sweep of 1.5 s
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    TempDir dir;
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    ASSERT_TRUE(writeProbeSettings(dir.file("vok.ini"), typicalProbe()));
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {"--sweep", instrument.devicePath(), "north-#.s1p"});
    ASSERT_TRUE(terminal.waitForScreen("north-1.s1p")) << terminal.screen();
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    std::string screen = terminal.screen();
    EXPECT_EQ(rowOf(screen, 4), " Permittivity   20.0");
    EXPECT_EQ(rowOf(screen, 17), "NanoVNA-H 4 1M-30M 101");

    terminal.keys({"F5"});
    EXPECT_TRUE(terminal.waitForScreen("Sweeping \u2026 (1 s)")) << terminal.screen();
    ASSERT_TRUE(terminal.waitForScreen("north-2.s1p")) << terminal.screen();
    EXPECT_TRUE(fileExists(dir.file("north-2.s1p")));
    EXPECT_EQ(rowOf(terminal.screen(), 16), "");

    // Esc during the next sweep: no file, the instrument set back, the panel
    // still on the last one.
    terminal.keys({"F5"});
    ASSERT_TRUE(terminal.waitForScreen("Sweeping")) << terminal.screen();
    terminal.keys({"Escape"});
    ASSERT_TRUE(terminal.waitForScreen("Sweep cancelled")) << terminal.screen();
    EXPECT_EQ(rowOf(terminal.screen(), 2), "       north-2.s1p");
    ASSERT_TRUE(instrument.waitUntilQuiet(300));
    const InstrumentSimulator::State state = instrument.state();
    EXPECT_EQ(state.commands.back(), "resume");
    EXPECT_FALSE(state.paused);
    EXPECT_EQ(state.points, 101);
    EXPECT_FALSE(fileExists(dir.file("north-3.s1p")));

    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    for (const std::string& name : directoryEntries(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Without RESULTS vok becomes vok-panel, which sweeps before it takes the
// terminal: a first sweep that fails says so in one line and opens no panel.
// Without a terminal nothing is swept.
TEST(SweepPanel, AFirstSweepThatFailsSaysSoBeforeAnyPanel) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    SimulatorSetup setup;
    setup.calibrated = false;
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    TempDir dir;
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    ProgramRun run =
        runProgram(dir.file("vok"), {"--sweep", instrument.devicePath(), "hole.s1p"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "vok: the interactive panel needs a terminal\n");
    EXPECT_TRUE(instrument.state().commands.empty());

    // In a terminal (vok's standard error kept in a file by a script that
    // stands in for it).
    std::filesystem::rename(dir.file("vok"), dir.file("vok.real"));
    writeFileText(dir.file("vok"), "#!/bin/sh\nexec ./vok.real \"$@\" 2>error\n");
    ::chmod(dir.file("vok").c_str(), 0755);
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {"--sweep", instrument.devicePath(), "hole.s1p"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 1);
    EXPECT_EQ(readFileText(dir.file("error")),
              "vok: the instrument is not calibrated (calibrate it, or give --uncalibrated)\n");
    EXPECT_FALSE(fileExists(dir.file("hole.s1p")));
    expectRestoredQuietly(instrument, setup);
}

}  // namespace
