// The panel started with an instrument (vok --sweep DEVICE MEASUREMENT): the
// instrument in its last row, F5 sweeping again with "Sweeping … (n s)" in the
// notice row, Esc cancelling, the results reloading from the new file. The
// loop's steps with a script, then the built program in tmux against the
// simulated instrument.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/dimensions_line.h"
#include "input/measurement_reader.h"
#include "model/probe_geometry.h"
#include "tests/support/instrument_simulator.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_terminal.h"
#include "tests/support/typical_probe.h"
#include "tools/measurement_writer.h"
#include "vok/instrument_sweep.h"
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
        // The row says so at once, and the loop looks again soon.
        EXPECT_EQ(console.screens[3].rowText(16), "Cancelling the sweep \u2026    ");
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

// The panel's two last rows after a sweep: what went wrong, and what to do
// about the instrument in its own row.
TEST(SweepPanel, TheLastRowsSayWhatToDoAboutTheInstrument) {
    SweepOutcome good;
    good.identity = {"NanoVNA-H 4", "1.2.40", 401, InstrumentKind::Vna};
    good.grid = {1000000, 30000000, 101};
    good.previousGrid = good.grid;
    SweepOutcome interpolated = good;
    interpolated.grid.points = 51;
    interpolated.interpolatesCalibration = true;
    SweepOutcome wentAway = good;
    wentAway.failure.kind = SweepFailureKind::WentAway;
    SweepOutcome noPort;
    noPort.failure = {SweepFailureKind::PortUnavailable, {}, 0, {}, 0, ENOENT};
    SweepOutcome heldByVok;
    heldByVok.failure = {SweepFailureKind::PortBusy, {}, 0, "vok-panel", 0, 0, 4321};
    const struct {
        const char* what;
        const SweepOutcome& outcome;
        const char* notice;
        const char* instrument;
        bool warning;
    } cases[] = {
        {"saved", good, "", "NanoVNA-H 4 1M-30M 101", false},
        {"saved, calibration interpolated", interpolated, "", "Calibration interpolated", true},
        {"went away", wentAway, "The instrument went away:", "plug it in, then F5", true},
        {"no port", noPort, "Cannot open the port:", "plug it in, then F5", true},
        {"held by another vok", heldByVok, "Port in use by another vok", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SweepRows rows = sweepRows(c.outcome, panelColumns);
        EXPECT_EQ(rows.notice, c.notice);
        EXPECT_EQ(rows.instrument, c.instrument);
        EXPECT_EQ(rows.warning, c.warning);
        EXPECT_LE(rows.notice.size(), static_cast<std::size_t>(panelColumns));
    }
}

// No probe described (a first day, no vok.ini): the results rows say how to
// type one in in place of zeros that no soil fits; `?`, F1 and keys the
// panel does not know list its keys until the next key; `u` changes the unit.
TEST(SweepPanel, WithoutAProbeThePanelSaysHowToTypeOneIn) {
    TempDir dir;
    MeasurementPlan plan;
    plan.dimensions.clear();  // as the instrument saves it
    ASSERT_TRUE(writeMeasurementFile(dir.file("f-1.s1p"), plan));
    auto shell = std::make_unique<ShellState>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    shell->load.measurementPath = dir.file("f-1.s1p");
    shell->readoutFrequency = 10;
    SessionHooks hooks;
    hooks.save = [] {};
    const auto key = [](ConsoleKey k) { return ConsoleEvent::keyPress(k); };
    ScriptedConsole console({ConsoleEvent::typed('?'), key(ConsoleKey::Down), key(ConsoleKey::F1),
                             ConsoleEvent::typed('x'), ConsoleEvent::typed('q'),
                             key(ConsoleKey::Escape), ConsoleEvent::typed('u'),
                             key(ConsoleKey::Escape)});
    runSession(*shell, *sweep, *fit, console, hooks);
    ASSERT_EQ(console.screens.size(), 8u);
    const ConsoleGrid& first = console.screens[0];
    EXPECT_EQ(first.rowText(4), " No probe is described:   ");
    EXPECT_EQ(first.rowText(5), " pick a size with Up or   ");
    EXPECT_EQ(first.rowText(6), " Down, type it and Enter; ");
    EXPECT_EQ(first.rowText(7), " ? lists the keys         ");
    EXPECT_EQ(first.rowText(16), std::string(26, ' ')) << "no \"No soil fits\" notice";
    EXPECT_EQ(first.rowText(10), " Rod Buried     0.000 \"   ");
    // Each of ?, F1 and an unknown key lists the keys; the next key goes back
    // and does nothing else (Down does not move, Esc does not end).
    for (const int shown : {1, 3, 5}) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(console.screens[shown].rowText(1), " The panel's keys         ");
        EXPECT_EQ(console.screens[shown].rowText(8), " u          mm or inches  ");
        EXPECT_EQ(console.screens[shown + 1].rowText(4), " No probe is described:   ");
    }
    EXPECT_EQ(console.screens[2].cursorRow(), 9);
    EXPECT_EQ(console.screens[7].rowText(10), " Rod Buried       0.0 mm  ");
    EXPECT_NE(shell->load.geometry.metricUnits, 0);

    // Once the probe is whole, the results are back.
    shell->load.geometry = typicalProbe();
    ConsoleGrid grid;
    loadMeasurement(shell->load, *sweep, *fit);
    drawPanel(*shell, *sweep, grid);
    EXPECT_EQ(grid.rowText(4).substr(0, 14), " Permittivity ");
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
    // Each file carries the probe: the stored one, then the panel's at F5.
    const std::string probeLine = "\r\n" + exactDimensionsLineText(typicalProbe()) + "\r\n";
    for (const char* name : {"north-1.s1p", "north-2.s1p"})
        EXPECT_NE(readFileText(dir.file(name)).find(probeLine), std::string::npos) << name;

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

// The first day: no vok.ini, a sweep of its own grid. The panel says how to
// type a probe in, the interpolated calibration shows in its last row (and
// nothing on the terminal behind it), and the record keeps every sweep of the
// session.
TEST(SweepPanel, TheFirstDayInTheProgramInATerminal) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    SimulatorSetup setup;
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    TempDir dir;
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok.real"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    writeFileText(dir.file("vok"), "#!/bin/sh\nexec ./vok.real \"$@\" 2>error\n");
    ::chmod(dir.file("vok").c_str(), 0755);
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {"--sweep", instrument.devicePath(), "--points", "51", "--record",
                                "session.txt", "f-#.s1p"});
    ASSERT_TRUE(terminal.waitForScreen("No probe is described:")) << terminal.screen();
    std::string screen = terminal.screen();
    EXPECT_EQ(rowOf(screen, 2), "         f-1.s1p");
    EXPECT_EQ(rowOf(screen, 7), " ? lists the keys");
    EXPECT_EQ(rowOf(screen, 16), "");
    EXPECT_EQ(rowOf(screen, 17), "Calibration interpolated");

    terminal.keys({"?"});
    ASSERT_TRUE(terminal.waitForScreen("The panel's keys")) << terminal.screen();
    EXPECT_NE(terminal.screen().find(" F5         sweep again"), std::string::npos);
    terminal.keys({"Enter"});
    ASSERT_TRUE(terminal.waitForScreen("No probe is described:")) << terminal.screen();
    terminal.keys({"u"});
    ASSERT_TRUE(terminal.waitForScreen("0.0 mm")) << terminal.screen();

    terminal.keys({"F5"});
    ASSERT_TRUE(terminal.waitForScreen("f-2.s1p")) << terminal.screen();
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    EXPECT_EQ(readFileText(dir.file("error")), "");
    const std::string record = readFileText(dir.file("session.txt"));
    std::size_t sessions = 0;
    for (std::size_t at = record.find("# vok --sweep transcript"); at != std::string::npos;
         at = record.find("# vok --sweep transcript", at + 1))
        ++sessions;
    EXPECT_EQ(sessions, 2u) << record.substr(0, 300);
    EXPECT_EQ(instrument.state().scans, 2);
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
