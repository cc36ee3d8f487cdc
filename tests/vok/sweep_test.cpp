// `vok --sweep`: the built program against a simulated instrument on a
// pseudo-terminal, as it runs against /dev/ttyACM0. Good sweeps give the soil
// the simulation was made with and leave the instrument's sweep as it was;
// every fault ends with exit code 1, one line on standard error, no file and
// no temporary file, within its deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "input/dimensions_line.h"
#include "input/instrument_shell.h"
#include "model/probe_geometry.h"
#include "tests/support/instrument_simulator.h"
#include "tests/support/test_files.h"
#include "tests/support/typical_probe.h"
#include "vok/instrument_sweep.h"
#include "vok/shell_state.h"

// posix_spawn takes the environment explicitly; passing this one gives each spawned vok the test's
// own environment, both in RunningVok and in the Ctrl-C test.
extern char** environ;

namespace {

// A folder with vok, vok-panel and a vok.ini whose probe is the typical one,
// where the simulation's soil is measured.
struct SweepFolder {
    TempDir dir;
    // Both programs are copied next to each other because the runs start ./vok inside this folder.
    // The typical probe goes into vok.ini, so conversions find a probe unless a test unlinks that
    // file.
    SweepFolder() {
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
        std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
        writeProbeSettings(dir.file("vok.ini"), typicalProbe());
    }
    // What a sweep may leave: the programs, the settings and `files`.
    std::vector<std::string> entriesBeside(std::vector<std::string> files) const {
        // The three names the constructor creates are added and the list is sorted, so callers may
        // name files in any order. For example {"hole.s1p"} becomes {"hole.s1p", "vok",
        // "vok-panel", "vok.ini"}, and the whole folder listing must equal it, which also rules
        // out any leftover temporary file.
        files.insert(files.end(), {"vok", "vok-panel", "vok.ini"});
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Pairs a run's outcome with its wall time, which the deadline checks compare against each case's
// limit.
struct TimedRun {
    ProgramRun run;
    double seconds = 0;
};

// Prepends --sweep to the arguments. It times the run with steady_clock, so a change of the system
// clock cannot skew the deadline. The time includes the program's start-up.
TimedRun sweep(const SweepFolder& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--sweep"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto start = std::chrono::steady_clock::now();
    TimedRun timed;
    timed.run = runProgram(folder.dir.file("vok"), all, folder.dir.path());
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timed;
}

// The results file against the soil of the simulation, point by point.
void expectSoil(const SimulatorSetup& setup, const InstrumentGrid& grid,
                const std::string& results) {
    bool ok = false;
    // The parser reports failure through `ok`. An ASSERT in this void helper returns only from the
    // helper, so the calling test records the failure and goes on.
    const std::vector<ResultsLine> lines = parseResultsText(results, &ok);
    ASSERT_TRUE(ok) << results.substr(0, 200);
    // One results line for each swept point; more or fewer lines end the comparison here.
    ASSERT_EQ(static_cast<int>(lines.size()), grid.points);
    for (int i = 0; i < grid.points; ++i) {
        // gridFrequency gives hertz, while the results lines and the soil model work in MHz.
        const double mhz = gridFrequency(grid, i) / 1e6;
        // The frequency must match to within 1e-9 MHz, which is 1 mHz.
        ASSERT_NEAR(lines[i].frequencyMhz, mhz, 1e-9) << "line " << i;
        const double permittivity = soilPermittivity(setup.soil, mhz);
        const double conductivity = soilConductivity(setup.soil, mhz);
        // The tolerance is relative, 0.2 %: a permittivity of 20 must come back within ±0.04.
        EXPECT_NEAR(lines[i].permittivity, permittivity, 2e-3 * permittivity) << "line " << i;
        EXPECT_NEAR(lines[i].conductivity, conductivity, 2e-3 * conductivity) << "line " << i;
    }
}

// The lines that set the instrument back may still wait in its input while a
// scan finishes: they get a few seconds.
void expectRestored(const InstrumentSimulator& instrument, const SimulatorSetup& setup) {
    // The simulator must first fall quiet, then the state is polled until every swept setting is
    // back.
    ASSERT_TRUE(instrument.waitUntilQuiet());
    const auto restored = [&] {
        const InstrumentSimulator::State now = instrument.state();
        return now.start == setup.start && now.stop == setup.stop && now.points == setup.points &&
               !now.paused;
    };
    // Polls at most 100 times with 50 ms between looks, so the restoring lines get 5 s. The checks
    // after the loop then name whichever field is still wrong.
    for (int i = 0; i < 100 && !restored(); ++i) ::usleep(50000);
    const InstrumentSimulator::State state = instrument.state();
    EXPECT_EQ(state.start, setup.start);
    EXPECT_EQ(state.stop, setup.stop);
    EXPECT_EQ(state.points, setup.points);
    EXPECT_FALSE(state.paused);
}

// Each case sweeps once and checks four things: the soil that comes back, the restored instrument,
// the folder's contents and the saved file's layout.
TEST(Sweep, TheSoilComesBackFromTheInstrumentAndItsSweepIsSetBack) {
    struct Case {
        const char* what;
        InstrumentDialect dialect;
        InstrumentFault fault;
        std::vector<std::string> options;
        // The grid that the options should produce. The expected warning below compares it with
        // the simulator's own sweep.
        InstrumentGrid grid;  // swept
        // Set when the port starts with the terminal's default settings rather than raw.
        bool cooked = false;
    };
    // The cases without options sweep 1M-30M at 101 points, the simulator's own sweep, so they
    // must print nothing. The others differ in start, stop or points and expect the interpolation
    // warning while still exiting 0.
    const Case cases[] = {
        {"original, 101 points",
         InstrumentDialect::Original,
         InstrumentFault::None,
         {},
         {1000000, 30000000, 101}},
        {"H4, 401 points from 500 kHz",
         InstrumentDialect::H4,
         InstrumentFault::None,
         {"--start", "500k", "--points", "401"},
         {500000, 30000000, 401}},
        {"H4 answering a bare CR with ?",
         InstrumentDialect::H4Question,
         InstrumentFault::None,
         {"--stop", "2.5M", "--points", "11"},
         {1000000, 2500000, 11}},
        {"replies in pieces of 1-7 bytes",
         InstrumentDialect::H4,
         InstrumentFault::Pieces,
         {},
         {1000000, 30000000, 101}},
        {"stale output streaming at the start",
         InstrumentDialect::H4,
         InstrumentFault::StaleOutput,
         {},
         {1000000, 30000000, 101}},
        {"a tty with its defaults (echo, CR to LF)",
         InstrumentDialect::H4,
         InstrumentFault::None,
         {},
         {1000000, 30000000, 101},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatorSetup setup;
        setup.dialect = c.dialect;
        setup.fault = c.fault;
        // The four parameters of the simulated soil, which soilPermittivity and soilConductivity
        // later evaluate per frequency.
        setup.soil = {20, 10, -0.1, 0.2};
        setup.cookedAtStart = c.cooked;
        // A port set up cooked gets no banner; every other case starts with one.
        setup.banner = !c.cooked;
        InstrumentSimulator instrument(setup);
        ASSERT_TRUE(instrument.ready());
        SweepFolder folder;
        std::vector<std::string> arguments = {instrument.devicePath()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // The blank in both names checks that a path with a space survives from the command line
        // to the files.
        arguments.insert(arguments.end(), {"hole 1.s1p", "hole 1.txt"});
        const TimedRun timed = sweep(folder, arguments);
        ASSERT_EQ(timed.run.exitCode, 0) << timed.run.standardError;
        // A warning on standard error is expected only when the swept grid differs from the
        // instrument's. For "H4, 401 points from 500 kHz" the text ends "this one is " followed by
        // hertzText(500000), "-", hertzText(30000000), " of 401". Exit code 0 still holds, because
        // the warning is not a fault.
        EXPECT_EQ(timed.run.standardError,
                  c.grid.start != setup.start || c.grid.stop != setup.stop ||
                          c.grid.points != setup.points
                      ? "vok: the instrument interpolates its calibration: it was calibrated for "
                        "its sweep 1M-30M of 101 points (probably), this one is " +
                            hertzText(c.grid.start) + "-" + hertzText(c.grid.stop) + " of " +
                            std::to_string(c.grid.points) + "\n"
                      : "");
        expectSoil(setup, c.grid, readFileText(folder.dir.file("hole 1.txt")));
        expectRestored(instrument, setup);
        // Only the two named files may appear beside the programs and the settings.
        EXPECT_EQ(directoryEntries(folder.dir.path()),
                  folder.entriesBeside({"hole 1.s1p", "hole 1.txt"}));

        // The instrument's own file: its first line, our comment, its option
        // line, the probe it was converted with, then the points with CR LF.
        const std::string saved = readFileText(folder.dir.file("hole 1.s1p"));
        // rfind with position 0 is a starts-with test: the file must open with the instrument's
        // own header line.
        EXPECT_EQ(saved.rfind("!File created by NanoVNA\r\n!Measured 20", 0), 0u) << saved;
        const std::string board = c.dialect == InstrumentDialect::Original
                                      ? "NanoVNA, firmware 0.8.0"
                                      : "NanoVNA-H 4, firmware 1.2.40";
        // The comment line names the board and the firmware version according to the dialect the
        // simulator spoke.
        EXPECT_NE(saved.find(" UTC from " + board + ", calibrated"), std::string::npos) << saved;
        // Fixes the order: the option line, then the probe's dimensions line, then the first data
        // line starting with the grid's start frequency.
        EXPECT_NE(saved.find("\r\n# Hz S RI R 50\r\n" + exactDimensionsLineText(typicalProbe()) +
                             "\r\n" + std::to_string(c.grid.start) + " "),
                  std::string::npos);
        const InstrumentSimulator::State state = instrument.state();
        // Every case must find the port raw when the first command arrives, even one that starts
        // cooked.
        EXPECT_TRUE(state.rawAtFirstCommand) << "vok puts the port in raw mode";
        // Only the cooked case can show that the mode was given back, since the other cases
        // started raw.
        if (c.cooked) {
            EXPECT_FALSE(state.rawNow) << "and gives it back as it found it";
        }
        // Exactly one scan per sweep; a retry or a second scan would show here.
        EXPECT_EQ(state.scans, 1);
    }
}

// A script's sweep names its probe and does not depend on vok.ini; without
// any probe the sweep is kept and its conversion says how to describe one.
TEST(Sweep, TheProbeOnTheCommandLineConvertsTheSweep) {
    SimulatorSetup setup;
    setup.soil = {20, 10, -0.1, 0.2};
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    SweepFolder folder;
    // With vok.ini removed, the first run can only get its probe from --dimensions, and the second
    // run has no probe at all.
    ASSERT_EQ(::unlink(folder.dir.file("vok.ini").c_str()), 0);
    // The option takes the same words as the file's dimensions line, without its "!Dimensions "
    // prefix.
    const std::string probe =
        dimensionsLineText(typicalProbe()).substr(std::strlen("!Dimensions "));

    TimedRun timed =
        sweep(folder, {instrument.devicePath(), "--dimensions", probe, "a.s1p", "a.txt"});
    ASSERT_EQ(timed.run.exitCode, 0) << timed.run.standardError;
    expectSoil(setup, {setup.start, setup.stop, setup.points},
               readFileText(folder.dir.file("a.txt")));

    timed = sweep(folder, {instrument.devicePath(), "b.s1p", "b.txt"});
    // The run without a probe fails with exit 1, but the sweep itself is kept while no results
    // file is written.
    EXPECT_EQ(timed.run.exitCode, 1);
    EXPECT_EQ(timed.run.standardError.rfind("vok: no probe is described for 'b.s1p'", 0), 0u)
        << timed.run.standardError;
    EXPECT_TRUE(fileExists(folder.dir.file("b.s1p")));
    EXPECT_FALSE(fileExists(folder.dir.file("b.txt")));
    // One restoration check covers both runs, since they share the simulator.
    expectRestored(instrument, setup);
}

TEST(Sweep, EachFaultEndsWithOneLineAndNoFileWithinItsDeadline) {
    struct Case {
        const char* what;
        InstrumentFault fault;
        std::vector<std::string> options;
        std::string message;  // without "vok: "; PORT stands for the device
        // The deadline is measured from the start of the program to its end, so it includes
        // start-up and restoring the instrument.
        double seconds;       // the longest the run may take
        // Silence and a hang-up leave the instrument in no known state, so those two cases do not
        // check restoration.
        bool restored;        // the instrument is set back afterwards
        bool calibrated = true;
        bool spectrumAnalyser = false;
        InstrumentDialect dialect = InstrumentDialect::H4;
    };
    const InstrumentGrid grid{1000000, 30000000, 101};
    const std::string f40 = std::to_string(gridFrequency(grid, 39));
    const std::string f41 = std::to_string(gridFrequency(grid, 40));
    // The deadlines are totals: the silence case must end within 4.0 s and the no-prompt case
    // within 4.5 s. The other cases must end within 3 s.
    const Case cases[] = {
        {"silence",
         InstrumentFault::Silence,
         {"--timeout", "0.5"},
         "the instrument did not finish the sweep within 0.5 s; it may still be finishing its "
         "scan, which the next sweep waits for (--timeout S gives it longer)",
         0.5 + 2.0 + 1.5,
         false},
        {"a garbled line",
         InstrumentFault::GarbledLine,
         {},
         "line 40 of the instrument's reply: \"" + f40 +
             " 0.0.1359530 -0.123456789 \" is not a frequency and two numbers",
         3,
         true},
        {"a missing line",
         InstrumentFault::MissingLine,
         {},
         "line 40 of the instrument's reply: " + f41 + " Hz where the sweep has " + f40 + " Hz",
         3,
         true},
        {"a banner in the middle of the scan",
         InstrumentFault::BannerMidScan,
         {},
         "line 40 of the instrument's reply: \"\" is not a frequency and two numbers",
         3,
         true},
        {"a hang-up in the middle of the sweep",
         InstrumentFault::HangUpMidSweep,
         {},
         "the instrument went away (unplugged?)",
         3,
         false},
        {"uncalibrated",
         InstrumentFault::None,
         {},
         "the instrument is not calibrated (calibrate it, or give --uncalibrated)",
         3,
         true,
         false},
        {"a V2-family device",
         InstrumentFault::OtherFamily,
         {},
         "PORT answers in another family's binary protocol (a V2-family VNA?), which vok does not "
         "speak",
         3,
         true},
        {"a spectrum analyser",
         InstrumentFault::None,
         {},
         "PORT is a spectrum analyser (tinySA), not a VNA",
         3,
         true,
         true,
         true},
        {"no prompt at all",
         InstrumentFault::NoPrompt,
         {},
         "no prompt from PORT within 3.0 s: it may still be busy with a scan (--timeout S waits "
         "longer), another program (ModemManager?) holds the port (the udev rule "
         "60-vok-pocket-vna.rules among vok's examples keeps ModemManager away), or it is no "
         "pocket VNA",
         3 + 1.5,
         true},
        {"more points than the instrument takes",
         InstrumentFault::None,
         {"--points", "102"},
         "102 points are more than the instrument takes (101)",
         3,
         true,
         true,
         false,
         InstrumentDialect::Original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatorSetup setup;
        setup.fault = c.fault;
        setup.calibrated = c.calibrated;
        setup.spectrumAnalyser = c.spectrumAnalyser;
        setup.dialect = c.dialect;
        InstrumentSimulator instrument(setup);
        ASSERT_TRUE(instrument.ready());
        SweepFolder folder;
        std::vector<std::string> arguments = {instrument.devicePath()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"hole.s1p", "hole.txt"});
        const TimedRun timed = sweep(folder, arguments);
        EXPECT_EQ(timed.run.exitCode, 1);
        std::string message = c.message;
        // Replaces only the first "PORT"; each message names the device at most once.
        if (const std::size_t port = message.find("PORT"); port != std::string::npos)
            message.replace(port, 4, instrument.devicePath());
        EXPECT_EQ(timed.run.standardError, "vok: " + message + "\n");
        EXPECT_LT(timed.seconds, c.seconds);
        // A fault leaves nothing, not even a temporary file.
        EXPECT_EQ(directoryEntries(folder.dir.path()), folder.entriesBeside({}));
        if (c.restored) expectRestored(instrument, setup);
    }
}

// A run of vok started and left running (its standard error in a file).
struct RunningVok {
    // Zero means either that no child was started or that it has already been reaped; finish
    // relies on this.
    pid_t process = 0;
    std::string errorPath;
    // The error file lies inside the test folder. finish deletes it, so the later comparisons of
    // the folder's contents do not see it.
    RunningVok(const SweepFolder& folder, const std::vector<std::string>& arguments)
        : errorPath(folder.dir.file("before.err")) {
        std::vector<std::string> words = {folder.dir.file("vok"), "--sweep"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // argv points into the strings of `words`, which must outlive the posix_spawn call. The
        // trailing null pointer ends the list as exec expects.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard error (descriptor 2) is opened on the error file, created or
        // truncated, before the program runs.
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child runs inside the folder, so the relative names in its arguments land there.
        posix_spawn_file_actions_addchdir_np(&actions, folder.dir.path().c_str());
        // If spawning fails, process stays 0 and finish returns {-1, ""} without waiting.
        if (::posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            process = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // The exit code and what it wrote on standard error.
    std::pair<int, std::string> finish() {
        int status = 0;
        if (process == 0 || ::waitpid(process, &status, 0) != process) return {-1, ""};
        process = 0;
        std::string error = readFileText(errorPath);
        ::unlink(errorPath.c_str());
        // WEXITSTATUS holds only for a normal exit; a child ended by a signal reports -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, error};
    }
    // Blocks until the child ends, so no vok outlives its test or its folder.
    ~RunningVok() { finish(); }
};

// What a field day meets on the instrument's link, each as a user meets it:
// a run before the one looked at (finished, or still sweeping while it
// starts), then that run, as root or as another user. PORT in the texts
// stands for the instrument's port, PID for the run before's process.
TEST(Sweep, FieldCasesOfTheInstrumentsLink) {
    struct Case {
        const char* what;
        double secondsPerPoint;
        std::vector<std::string> before;  // empty: none
        // When set, the run looked at starts only once the earlier run has sent a scan command,
        // and the earlier run is checked afterwards.
        bool beforeStillRunning;          // the run looked at starts during its scan
        std::string beforeError;          // with its exit code 1 when not empty, else 0
        std::vector<std::string> arguments;
        bool asNobody;
        int exitCode;
        std::string error;
        // Counted as the "info" commands the simulator received.
        int infos;  // the runs that reached the instrument's shell
        std::vector<std::string> files;
    };
    // Both marks are filled in per case: PORT with the simulator's device and PID with the earlier
    // run's process number.
    const std::string heldByVok =
        "vok: PORT is in use by another vok (process PID): wait until its sweep is done\n";
    // In the first case the earlier run gives up after 0.5 s of a scan of 101 × 0.05 ≈ 5 s. The
    // next run with --timeout 8 must wait for that scan to end and then succeed, and both runs
    // reach the shell. In the two "while one runs" cases a 3 s scan is under way, and the second
    // run is refused without reaching the shell. The --record cases with exit 2 are command-line
    // refusals. Those cases, and the ones with no port, never reach the instrument, so their infos
    // are 0.
    const Case cases[] = {
        {"the run after a scan that timed out waits for the instrument to finish it",
         0.05,
         {"PORT", "--timeout", "0.5", "a.s1p", "a.txt"},
         false,
         "vok: the instrument did not finish the sweep within 0.5 s; it may still be finishing "
         "its scan, which the next sweep waits for (--timeout S gives it longer)\n",
         {"PORT", "--timeout", "8", "b.s1p", "b.txt"},
         false,
         0,
         "",
         2,
         {"b.s1p", "b.txt"}},
        {"a second sweep as root while one runs",
         0.03,
         {"PORT", "--timeout", "6", "a.s1p", "a.txt"},
         true,
         "",
         {"PORT", "b.s1p", "b.txt"},
         false,
         1,
         heldByVok,
         1,
         {"a.s1p", "a.txt"}},
        {"a second sweep as another user while one runs",
         0.03,
         {"PORT", "--timeout", "6", "a.s1p", "a.txt"},
         true,
         "",
         {"PORT", "b.s1p", "b.txt"},
         true,
         1,
         heldByVok,
         1,
         {"a.s1p", "a.txt"}},
        {"a record that names the measurement",
         0,
         {},
         false,
         "",
         {"PORT", "--record", "a.s1p", "a.s1p", "a.txt"},
         false,
         2,
         "vok: --record names 'a.s1p', the file the sweep is saved in; see vok --help\n",
         0,
         {}},
        {"a record that names the results",
         0,
         {},
         false,
         "",
         {"PORT", "a.s1p", "a.txt", "--record", "a.txt"},
         false,
         2,
         "vok: --record names 'a.txt', the file the results are written to; see vok --help\n",
         0,
         {}},
        {"a record that cannot be created",
         0,
         {},
         false,
         "",
         {"PORT", "--record", "missing/r.txt", "a.s1p", "a.txt"},
         false,
         1,
         "vok: cannot create the record 'missing/r.txt': No such file or directory\n",
         0,
         {}},
        {"a port that is not there",
         0,
         {},
         false,
         "",
         {"/dev/ttyACM99", "a.s1p", "a.txt"},
         false,
         1,
         "vok: cannot open /dev/ttyACM99: No such file or directory (plug the instrument in and "
         "switch it on, or give auto to find its port)\n",
         0,
         {}},
    };
    // Running as another user needs both an effective uid of 0 and setpriv.
    const bool root = ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test prints and skips this case instead of calling GTEST_SKIP, which would end the
        // whole test and its remaining cases.
        if (c.asNobody && !root) {
            std::printf("skipped without root and setpriv: %s\n", c.what);
            continue;
        }
        SimulatorSetup setup;
        setup.secondsPerPoint = c.secondsPerPoint;
        InstrumentSimulator instrument(setup);
        ASSERT_TRUE(instrument.ready());
        SweepFolder folder;
        ::chmod(folder.dir.path().c_str(), 0777);
        // Replaces every argument that is exactly "PORT"; other words stay as they are.
        const auto withPort = [&](std::vector<std::string> words) {
            for (std::string& word : words)
                if (word == "PORT") word = instrument.devicePath();
            return words;
        };
        // optional keeps RunningVok unconstructed when no earlier run is listed. Its destructor
        // waits for the child, even if an ASSERT below returns early.
        std::optional<RunningVok> before;
        std::string pid;
        if (!c.before.empty()) {
            before.emplace(folder, withPort(c.before));
            ASSERT_NE(before->process, 0);
            pid = std::to_string(before->process);
            if (c.beforeStillRunning) {
                const auto scanning = [&] {
                    const auto commands = instrument.state().commands;
                    return !commands.empty() && commands.back().rfind("scan", 0) == 0;
                };
                // Waits at most 300 × 10 ms = 3 s for the last command to start with "scan", so
                // the run looked at starts during the scan.
                for (int i = 0; i < 300 && !scanning(); ++i) ::usleep(10000);
                ASSERT_TRUE(scanning());
            } else {
                // A finished earlier run must exit with 1 and its message, or with 0 when no
                // message is expected.
                const auto [code, error] = before->finish();
                EXPECT_EQ(code, c.beforeError.empty() ? 0 : 1);
                EXPECT_EQ(error, c.beforeError);
            }
        }
        std::vector<std::string> arguments = {"--sweep"};
        for (const std::string& word : withPort(c.arguments)) arguments.push_back(word);
        // As nobody, vok starts through setpriv with user nobody, group nogroup and no
        // supplementary groups. This checks that the message about a held port also reaches a user
        // who cannot signal or inspect the holder.
        const ProgramRun run =
            c.asNobody
                ? [&] {
                      std::vector<std::string> all = {"--reuid=nobody", "--regid=nogroup",
                                                      "--clear-groups", "--",
                                                      folder.dir.file("vok")};
                      all.insert(all.end(), arguments.begin(), arguments.end());
                      return runProgram("/usr/bin/setpriv", all, folder.dir.path());
                  }()
                : runProgram(folder.dir.file("vok"), arguments, folder.dir.path());
        std::string error = c.error;
        // Each mark is replaced once; PID is only needed by the held-port message.
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"PORT", instrument.devicePath()}, {"PID", pid}})
            if (const std::size_t at = error.find(mark); at != std::string::npos)
                error.replace(at, mark.size(), value);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.standardError, error);
        // The refusal must not disturb the sweep in progress, which still ends with 0.
        if (before && c.beforeStillRunning) {
            const auto [code, beforeError] = before->finish();
            EXPECT_EQ(code, 0) << "the first sweep stands: " << beforeError;
        }
        // Restoration is checked only when some run reached the instrument; otherwise nothing was
        // changed.
        if (c.infos > 0) expectRestored(instrument, setup);
        const std::vector<std::string> commands = instrument.state().commands;
        // The count of "info" commands shows how many runs reached the instrument's shell.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "info"), c.infos);
        EXPECT_EQ(directoryEntries(folder.dir.path()), folder.entriesBeside(c.files));
    }
}

TEST(Sweep, WhatIsNoSerialPortIsRefusedWithoutBeingWrittenTo) {
    SweepFolder folder;
    writeFileText(folder.dir.file("file.s1p"), "x");
    // A named pipe is one of the paths that are no serial port; the loop below checks it together
    // with a regular file, a directory, /dev/null and /dev/tty.
    ASSERT_EQ(::mkfifo(folder.dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& device :
         {std::string("/dev/null"), folder.dir.file("file.s1p"), folder.dir.path(),
          folder.dir.file("fifo"), std::string("/dev/tty")}) {
        SCOPED_TRACE(device);
        const TimedRun timed = sweep(folder, {device, "hole.s1p", "hole.txt"});
        EXPECT_EQ(timed.run.exitCode, 1);
        EXPECT_EQ(timed.run.standardError, "vok: " + device + " is not a serial port\n");
    }
    // The regular file passed as a device still holds its one byte, so it was not written to.
    EXPECT_EQ(readFileText(folder.dir.file("file.s1p")), "x");
    // auto on this machine, which has no instrument.
    const TimedRun automatic = sweep(folder, {"auto", "hole.s1p", "hole.txt"});
    EXPECT_EQ(automatic.run.exitCode, 1);
    EXPECT_EQ(automatic.run.standardError.rfind("vok: no pocket VNA found", 0), 0u)
        << automatic.run.standardError;
    // Only the two planted paths remain; no sweep file or results were created.
    EXPECT_EQ(directoryEntries(folder.dir.path()), folder.entriesBeside({"fifo", "file.s1p"}));
}

TEST(Sweep, APortTheUserMayNotOpenOrThatIsHeldSaysWhatToDo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run vok as another user";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    SimulatorSetup setup;
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    SweepFolder folder;
    ::chmod(folder.dir.path().c_str(), 0777);
    const auto asNobody = [&] {
        return runProgram(
            "/usr/bin/setpriv",
            {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", folder.dir.file("vok"),
             "--sweep", instrument.devicePath(), "hole.s1p", "hole.txt"},
            folder.dir.path());
    };
    // With mode 0600 the root-owned device cannot be opened by nobody, so the open fails with
    // permission denied.
    ASSERT_EQ(::chmod(instrument.devicePath().c_str(), 0600), 0);
    ProgramRun run = asNobody();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "vok: cannot open " + instrument.devicePath() +
                                     ": Permission denied (add yourself to the dialout group: "
                                     "sudo adduser $USER dialout, then log in again)\n");

    ASSERT_EQ(::chmod(instrument.devicePath().c_str(), 0666), 0);
    // TIOCEXCL puts the tty into exclusive mode, where further opens by unprivileged processes
    // fail with EBUSY. That is why vok runs as nobody here.
    const int holder = ::open(instrument.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    // The holder is closed only after the run, so the exclusive mode lasts for the whole attempt.
    run = asNobody();
    ::close(holder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError,
              "vok: " + instrument.devicePath() +
                  ": another program (ModemManager?) holds the port (the udev rule "
                  "60-vok-pocket-vna.rules among vok's examples keeps ModemManager away)\n");
    // Neither refusal may send a byte to the instrument.
    EXPECT_TRUE(instrument.state().commands.empty()) << "nothing was sent";
    EXPECT_EQ(directoryEntries(folder.dir.path()), folder.entriesBeside({}));
}

TEST(Sweep, ANumberedNameTakesTheNumberAfterTheHighestAndReplacesNothing) {
    SimulatorSetup setup;
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    SweepFolder folder;
    writeFileText(folder.dir.file("north-2.s1p"), "kept");
    // A dangling symlink counts as a taken number. With 2 a file and 3 a link, the runs must pick
    // 4 and then 5.
    ASSERT_EQ(::symlink("nowhere", folder.dir.file("north-3.s1p").c_str()), 0);
    for (const char* expected : {"north-4.s1p", "north-5.s1p"}) {
        SCOPED_TRACE(expected);
        const TimedRun timed = sweep(folder, {instrument.devicePath(), "north-#.s1p", "out.txt"});
        ASSERT_EQ(timed.run.exitCode, 0) << timed.run.standardError;
        EXPECT_EQ(readFileText(folder.dir.file(expected)).rfind("!File created by NanoVNA", 0), 0u);
    }
    EXPECT_EQ(readFileText(folder.dir.file("north-2.s1p")), "kept");
    // The link was not followed: no file appeared at its target.
    EXPECT_FALSE(std::filesystem::exists(folder.dir.file("nowhere")));
    EXPECT_EQ(directoryEntries(folder.dir.path()),
              folder.entriesBeside(
                  {"north-2.s1p", "north-3.s1p", "north-4.s1p", "north-5.s1p", "out.txt"}));
    // Only the # in the last path component is numbered; the one in the folder name stays.
    EXPECT_EQ(numberedPath("a#b/c-#.s1p", 12), "a#b/c-12.s1p");
    // A # that appears only in the folder part does not make a numbered name.
    EXPECT_FALSE(isNumberedName("a#b/c.s1p"));
}

// The field cases of a day of holes converted at once: the results numbered
// with the measurement, after the highest number there, neither file
// replacing anything; the names saved on standard output; the probe carried
// in the file, so that it converts later exactly so without vok.ini; and a
// conversion that fails keeps the sweep and says where.
TEST(Sweep, EveryHoleKeepsItsResults) {
    SimulatorSetup setup;
    setup.soil = {20, 10, -0.1, 0.2};
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    // The whole expected message for the "no probe" case, built around dimensionsTextForm, the
    // form the command line takes.
    const std::string noProbe =
        "vok: no probe is described for 'n-1.s1p': give --dimensions \"" +
        std::string(dimensionsTextForm) +
        "\", a !Dimensions line in the file, or the probe in the panel (vok MEASUREMENT) (the "
        "sweep is saved in n-1.s1p)\n";
    struct Case {
        const char* what;
        // Each listed file is created holding "kept" before the run, and must still hold it
        // afterwards.
        std::vector<std::string> present;    // there before, each holding "kept"
        std::vector<std::string> arguments;  // after the device
        bool storedProbe;                    // vok.ini holds the typical probe
        int exitCode;
        std::string output;
        std::string error;
        std::vector<std::string> saved;  // the sweep's file, then the results (if any)
        // The line expected right after the option line; an empty string means no "!" line may
        // follow it.
        std::string carried;             // its dimensions line; empty: none
    };
    const std::string typical = exactDimensionsLineText(typicalProbe());
    // The cases cover the next number (hole-1 gives hole-2) and a gap (g-1 and g-3 give g-4, not
    // g-2). A results file's number counts too: h-2.txt makes the next number 3. A number followed
    // by other text, as in "n-10x", is not counted, so 7 gives 8, and names with a blank are
    // quoted on standard output. m.txt has no #, so only the measurement is numbered. The last two
    // cases fail with exit 1 but keep the sweep.
    const Case cases[] = {
        {"the next hole",
         {"hole-1.s1p", "hole-1.txt"},
         {"hole-#.s1p", "hole-#.txt"},
         true,
         0,
         "hole-2.s1p hole-2.txt\n",
         "",
         {"hole-2.s1p", "hole-2.txt"},
         typical},
        {"after the highest number, not in a gap",
         {"g-1.s1p", "g-3.s1p"},
         {"g-#.s1p", "g-#.txt"},
         true,
         0,
         "g-4.s1p g-4.txt\n",
         "",
         {"g-4.s1p", "g-4.txt"},
         typical},
        {"the results' numbers count too",
         {"h-1.s1p", "h-2.txt"},
         {"h-#.s1p", "h-#.txt"},
         true,
         0,
         "h-3.s1p h-3.txt\n",
         "",
         {"h-3.s1p", "h-3.txt"},
         typical},
        {"a name with a date and a blank",
         {"2026-12-18 n-7.s1p", "2026-12-18 n-10x.s1p"},
         {"2026-12-18 n-#.s1p", "2026-12-18 n-#.txt"},
         true,
         0,
         "'2026-12-18 n-8.s1p' '2026-12-18 n-8.txt'\n",
         "",
         {"2026-12-18 n-8.s1p", "2026-12-18 n-8.txt"},
         typical},
        {"the probe of the command line, in millimetres",
         {},
         {"--dimensions", "300 20 80 10 8.25246 2 0 0 mm d", "m-#.s1p", "m.txt"},
         false,
         0,
         "m-1.s1p m.txt\n",
         "",
         {"m-1.s1p", "m.txt"},
         "!Dimensions 300 20 80 10 8.25246 2 0 0 mm d"},
        {"no probe", {}, {"n-#.s1p", "n-#.txt"}, false, 1, "", noProbe, {"n-1.s1p"}, ""},
        {"the results' folder missing",
         {},
         {"r.s1p", "missing/r.txt"},
         true,
         1,
         "",
         "vok: cannot create 'missing/r.txt': No such file or directory (the sweep is saved in "
         "r.s1p)\n",
         {"r.s1p"},
         typical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepFolder folder;
        if (!c.storedProbe) {
            // Without vok.ini only --dimensions can supply the probe, or none is described at all.
            ASSERT_EQ(::unlink(folder.dir.file("vok.ini").c_str()), 0);
        }
        for (const std::string& name : c.present) writeFileText(folder.dir.file(name), "kept");
        std::vector<std::string> arguments = {instrument.devicePath()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const TimedRun timed = sweep(folder, arguments);
        EXPECT_EQ(timed.run.exitCode, c.exitCode);
        EXPECT_EQ(timed.run.standardOutput, c.output);
        EXPECT_EQ(timed.run.standardError, c.error);
        std::vector<std::string> expected = c.present;
        expected.insert(expected.end(), c.saved.begin(), c.saved.end());
        std::vector<std::string> entries = directoryEntries(folder.dir.path());
        // entriesBeside always adds vok.ini, so the removed file's name is added here too, and the
        // list is sorted again.
        if (!c.storedProbe) entries.push_back("vok.ini");  // the folder's own, removed above
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, folder.entriesBeside(expected));
        for (const std::string& name : c.present)
            EXPECT_EQ(readFileText(folder.dir.file(name)), "kept");

        // The probe's line behind the option line, where a reader takes it.
        const std::string measurement = readFileText(folder.dir.file(c.saved[0]));
        const std::size_t option = measurement.find("# Hz S RI R 50\r\n");
        ASSERT_NE(option, std::string::npos) << measurement.substr(0, 300);
        // 16 is the length of "# Hz S RI R 50" (14 characters) plus CR LF, so `data` points at the
        // line after it.
        const std::size_t data = option + 16;
        const std::string next = measurement.substr(data, measurement.find("\r\n", data) - data);
        // Only a line starting with "!" counts as carried; a data line in its place compares as
        // empty.
        EXPECT_EQ(next.rfind("!", 0) == 0 ? next : "", c.carried);
        // The later reconversion needs both a results file to compare with and a probe in the
        // file.
        if (c.saved.size() < 2 || c.carried.empty()) continue;
        // Without vok.ini the file converts as the sweep was converted.
        ::unlink(folder.dir.file("vok.ini").c_str());
        // Converting the saved sweep without --sweep must reproduce the results exactly, byte for
        // byte.
        const ProgramRun again =
            runProgram(folder.dir.file("vok"), {c.saved[0], "again.txt"}, folder.dir.path());
        ASSERT_EQ(again.exitCode, 0) << again.standardError;
        EXPECT_EQ(readFileText(folder.dir.file("again.txt")),
                  readFileText(folder.dir.file(c.saved[1])));
        expectSoil(setup, {setup.start, setup.stop, setup.points},
                   readFileText(folder.dir.file(c.saved[1])));
    }
    // One simulator serves every case, so its restoration is checked once at the end.
    expectRestored(instrument, setup);
}

// zav over the holes of the day, long after: no vok.ini, no frequency in the
// job: each hole converts with its own probe, and the rows are those of the
// 1-2-5 series within the sweeps.
TEST(Sweep, ZavOverTheHolesNeedsNeitherTheSettingsNorAListOfFrequencies) {
    SimulatorSetup setup;
    setup.soil = {20, 10, -0.1, 0.2};
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    SweepFolder folder;
    // The two runs save hole-1 and hole-2, each carrying the probe from vok.ini.
    for (int hole = 1; hole <= 2; ++hole) {
        const TimedRun timed = sweep(folder, {instrument.devicePath(), "hole-#.s1p", "hole-#.txt"});
        ASSERT_EQ(timed.run.exitCode, 0) << timed.run.standardError;
    }
    // After this, zav can only take each hole's probe from its own file.
    ASSERT_EQ(::unlink(folder.dir.file("vok.ini").c_str()), 0);
    std::filesystem::copy_file(ZAV_PROGRAM, folder.dir.file("zav"));
    writeFileText(folder.dir.file("holes.zav"), "hole-1.s1p\nhole-2.s1p\n");
    const ProgramRun zav = runProgram(folder.dir.file("zav"), {"holes.zav"}, folder.dir.path());
    EXPECT_EQ(zav.exitCode, 0);
    EXPECT_EQ(zav.standardError,
              "zav: the job lists no frequency: its rows are the 1-2-5 series from 1 to 20 MHz, "
              "within its measurements' span (1 to 30 MHz)\n");
    std::vector<float> frequencies;
    // The table's rows follow the header that ends in "Max".
    std::size_t at = zav.standardOutput.find("Max\n");
    ASSERT_NE(at, std::string::npos) << zav.standardOutput;
    // Each row is parsed as MHz, the number of holes, and three permittivity values; a row that
    // does not yield five fields fails the test.
    for (at += 4; at < zav.standardOutput.size(); at = zav.standardOutput.find('\n', at) + 1) {
        float mhz = 0;
        int count = 0;
        float permittivity[3] = {};
        ASSERT_EQ(std::sscanf(zav.standardOutput.c_str() + at, "%f %d %f %f %f", &mhz, &count,
                              &permittivity[0], &permittivity[1], &permittivity[2]),
                  5)
            << zav.standardOutput;
        SCOPED_TRACE(mhz);
        frequencies.push_back(mhz);
        // Both holes contribute to every row.
        EXPECT_EQ(count, 2);
        for (const float value : permittivity)
            EXPECT_NEAR(value, soilPermittivity(setup.soil, mhz), 0.1);
    }
    // With no frequency in the job, the rows are the 1-2-5 series up to 20 MHz, inside the 1-30
    // MHz sweeps.
    EXPECT_EQ(frequencies, (std::vector<float>{1, 2, 5, 10, 20}));
}

// `auto` over a planted sysfs tree: ttys of the family's USB id whose info
// says what each is.
TEST(Sweep, AutoFindsTheOneVnaAmongThePortsOfItsUsbId) {
    TempDir tree;
    const std::string sys = tree.file("sys");
    const std::string dev = tree.file("dev");
    std::filesystem::create_directories(sys + "/class/tty");
    std::filesystem::create_directories(dev);
    int bus = 0;
    // Plants one USB device per call under its own bus number. The device has idVendor and
    // idProduct files, and a tty class entry whose device link points at the interface. The /dev
    // name is a symlink to a simulator's port.
    const auto plant = [&](const std::string& name, const std::string& vendor,
                           const std::string& product, const std::string& target) {
        const std::string usb = sys + "/devices/usb1/1-" + std::to_string(++bus);
        std::filesystem::create_directories(usb + "/1-1:1.0/tty/" + name);
        writeFileText(usb + "/idVendor", vendor + "\n");
        writeFileText(usb + "/idProduct", product + "\n");
        writeFileText(usb + "/product", "Some product\n");
        std::filesystem::create_directories(sys + "/class/tty/" + name);
        std::filesystem::create_symlink(usb + "/1-1:1.0", sys + "/class/tty/" + name + "/device");
        std::filesystem::create_symlink(target, dev + "/" + name);
    };
    SimulatorSetup vna;
    SimulatorSetup analyser;
    analyser.spectrumAnalyser = true;
    InstrumentSimulator first(vna);
    InstrumentSimulator second(analyser);
    InstrumentSimulator third(vna);
    // ttyACM0 answers as the analyser and ttyACM1 as a VNA, both under the same USB id. ttyUSB0
    // has another id.
    plant("ttyACM0", "0483", "5740", second.devicePath());
    plant("ttyACM1", "0483", "5740", first.devicePath());
    plant("ttyUSB0", "1a86", "7523", third.devicePath());  // another USB id: never asked
    TempDir out;
    SweepSettings settings;
    settings.device = "auto";
    settings.sysfsRoot = sys;
    settings.deviceRoot = dev;
    settings.measurement = out.file("hole.s1p");
    // The sweep runs in this process with the planted roots in place of /sys and /dev.
    SweepOutcome outcome = runInstrumentSweep(settings, {});
    ASSERT_EQ(outcome.failure.kind, SweepFailureKind::None)
        << describeSweepFailure(outcome.failure, "auto", udevRuleName);
    EXPECT_EQ(outcome.device, dev + "/ttyACM1");
    EXPECT_EQ(first.state().scans, 1);
    // The analyser is asked who it is but never swept.
    EXPECT_EQ(second.state().scans, 0);
    EXPECT_TRUE(third.state().commands.empty());

    // Two of them: none is chosen.
    plant("ttyACM2", "0483", "5740", third.devicePath());
    outcome = runInstrumentSweep(settings, {});
    EXPECT_EQ(outcome.failure.kind, SweepFailureKind::SeveralInstruments);
    EXPECT_EQ(describeSweepFailure(outcome.failure, "auto", udevRuleName),
              "2 pocket VNAs found (ttyACM0: tinySA, a spectrum analyser; ttyACM1: NanoVNA-H 4; "
              "ttyACM2: NanoVNA-H 4): name one instead of auto");
    EXPECT_EQ(first.state().scans, 1);

    // With the two /dev links gone, those ports fail to open with ENOENT, and only the analyser
    // answers, so no VNA is found.
    std::filesystem::remove(dev + "/ttyACM1");
    std::filesystem::remove(dev + "/ttyACM2");
    outcome = runInstrumentSweep(settings, {});
    EXPECT_EQ(outcome.failure.kind, SweepFailureKind::NoInstrumentFound);
    EXPECT_EQ(describeSweepFailure(outcome.failure, "auto", udevRuleName),
              "no pocket VNA found (ttyACM0: tinySA, a spectrum analyser; ttyACM1: No such file or "
              "directory; ttyACM2: No such file or directory)");
}

TEST(Sweep, ARecordedSessionReplaysThroughTheSimulator) {
    SimulatorSetup setup;
    // Replies in small pieces make the transcript record many separate reads.
    setup.fault = InstrumentFault::Pieces;
    SweepFolder folder;
    {
        InstrumentSimulator instrument(setup);
        ASSERT_TRUE(instrument.ready());
        const TimedRun timed = sweep(folder, {instrument.devicePath(), "--record", "session.txt",
                                              "--points", "21", "first.s1p", "first.txt"});
        ASSERT_EQ(timed.run.exitCode, 0) << timed.run.standardError;
    }
    const std::string transcript = readFileText(folder.dir.file("session.txt"));
    EXPECT_EQ(transcript.rfind("# vok --sweep transcript", 0), 0u) << transcript.substr(0, 300);
    // The transcript writes each command sent as " > " followed by the command in quotes, with its
    // CR escaped.
    EXPECT_NE(transcript.find(" > \"scan 1000000 30000000 21 3\\r\"\n"), std::string::npos);
    EXPECT_NE(transcript.find("# end: the sweep was taken\n"), std::string::npos);

    SimulatorSetup replay;
    replay.replay = transcript;
    InstrumentSimulator again(replay);
    ASSERT_TRUE(again.ready());
    const TimedRun timed =
        sweep(folder, {again.devicePath(), "--points", "21", "second.s1p", "second.txt"});
    ASSERT_EQ(timed.run.exitCode, 0) << timed.run.standardError;
    ASSERT_TRUE(again.waitUntilQuiet());
    // The replay must have met every recorded exchange with no mismatch and reached its end.
    EXPECT_EQ(again.state().replayProblem, "");
    EXPECT_TRUE(again.state().replayDone);
    EXPECT_EQ(readFileText(folder.dir.file("second.txt")),
              readFileText(folder.dir.file("first.txt")));
    // The same file but for the time in the comment line.
    const auto dataOf = [](const std::string& text) { return text.substr(text.find("# Hz")); };
    EXPECT_EQ(dataOf(readFileText(folder.dir.file("second.s1p"))),
              dataOf(readFileText(folder.dir.file("first.s1p"))));
}

// A user's report, as --record wrote it on their machine: the firmware put
// a stray value into one line. The replay fails the same way.
TEST(Sweep, AReportedTranscriptBecomesATest) {
    const std::string transcript =
        readFileText(std::string(VOK_TEST_DATA) + "/sweep/stray-value.transcript");
    ASSERT_FALSE(transcript.empty());
    SimulatorSetup replay;
    replay.replay = transcript;
    // The transcript is played back faster than it was recorded.
    replay.replaySpeed = 4;
    InstrumentSimulator instrument(replay);
    ASSERT_TRUE(instrument.ready());
    SweepFolder folder;
    const TimedRun timed = sweep(folder, {instrument.devicePath(), "hole.s1p", "hole.txt"});
    EXPECT_EQ(timed.run.exitCode, 1);
    EXPECT_EQ(timed.run.standardError,
              "vok: line 3 of the instrument's reply: \"1580000 2147483647.147483647 -0.291538178 "
              "\" holds no reflection (|S11| is 2 or more)\n");
    ASSERT_TRUE(instrument.waitUntilQuiet());
    EXPECT_EQ(instrument.state().replayProblem, "");
    EXPECT_TRUE(instrument.state().replayDone);
    // The failing line leaves no file and no temporary file.
    EXPECT_EQ(directoryEntries(folder.dir.path()), folder.entriesBeside({}));
}

TEST(Sweep, CtrlCDuringTheSweepSetsTheInstrumentBackAndEndsByTheSignal) {
    SimulatorSetup setup;
    // 0.03 s per point over 101 points gives about three seconds.
    setup.secondsPerPoint = 0.03;  // three seconds of sweep
    InstrumentSimulator instrument(setup);
    ASSERT_TRUE(instrument.ready());
    SweepFolder folder;
    std::vector<std::string> words = {folder.dir.file("vok"), "--sweep", instrument.devicePath(),
                                      "hole.s1p", "hole.txt"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to /dev/null because only the exit status and the instrument are
    // checked.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.dir.path().c_str());
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto scanning = [&] {
        const auto commands = instrument.state().commands;
        return !commands.empty() && commands.back().rfind("scan", 0) == 0;
    };
    // Waits up to 200 × 10 ms = 2 s for a scan command, so SIGINT arrives while the instrument is
    // sweeping.
    for (int i = 0; i < 200 && !scanning(); ++i) usleep(10000);
    ASSERT_TRUE(scanning());
    const auto interrupted = std::chrono::steady_clock::now();
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
    // vok must end by SIGINT itself rather than with an exit code, so a calling shell sees the
    // interrupt.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    // Time is counted from the signal, and vok must end within 3.5 s.
    EXPECT_LT(seconds, 2.5 + 1);
    // The lines that set it back wait in the instrument until its sweep is done.
    expectRestored(instrument, setup);
    // The last command sent must be "resume", after the settings were set back.
    EXPECT_EQ(instrument.state().commands.back(), "resume");
    EXPECT_EQ(directoryEntries(folder.dir.path()), folder.entriesBeside({}));
}

TEST(Sweep, CommandLinesThatAreNotUnderstoodEndWithExitCode2) {
    SweepFolder folder;
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "--sweep needs a value (DEVICE)"},
        {{"--points", "3", "a.s1p"},
         "--sweep needs a DEVICE: a serial port such as /dev/ttyACM0, or auto"},
        {{"auto"},
         "usage: vok --sweep DEVICE [--start F] [--stop F] [--points N] [--timeout S] "
         "[--uncalibrated] [--record FILE] MEASUREMENT [RESULTS]"},
        {{"auto", ""}, "--sweep needs a MEASUREMENT file to save the sweep in"},
        {{"auto", "--points", "1", "a.s1p"}, "--points takes a whole number of 2 or more, not '1'"},
        {{"auto", "--start", "1.5", "a.s1p"},
         "--start takes hertz such as 500k, 1M, 2.5M or 1.2G (a whole number of hertz up to "
         "4294967295), not '1.5'"},
        {{"auto", "--start", "2M", "--stop", "1M", "a.s1p"}, "--start must lie below --stop"},
        {{"auto", "--timeout", "0", "a.s1p"},
         "--timeout takes seconds (above 0, at most 86400), not '0'"},
        {{"auto", "--baud", "9600", "a.s1p"}, "unknown option '--baud'"},
        {{"auto", "a.s1p", "a.txt", "b.txt"},
         "usage: vok --sweep DEVICE [--start F] [--stop F] [--points N] [--timeout S] "
         "[--uncalibrated] [--record FILE] MEASUREMENT [RESULTS]"},
        {{"auto", "a.s1p", "--record"}, "--record needs a value (FILE)"},
        {{"auto", "a.s1p", "--plot", "2"},
         "--plot is no option of 'vok --sweep DEVICE [--start F] [--stop F] [--points N] "
         "[--timeout S] [--uncalibrated] [--record FILE] MEASUREMENT [RESULTS]'"},
        {{"auto", "--dimensions", "300 20 80 10 2 mm d", "a.s1p"},
         "--dimensions is for a sweep converted into RESULTS; the panel has the probe"},
        {{"auto", "a.s1p", "a-#.txt"},
         "the # of RESULTS takes the number of MEASUREMENT, whose name has no #"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const TimedRun timed = sweep(folder, c.arguments);
        // Exit code 2 marks a command line that is not understood, and each such message ends with
        // "; see vok --help".
        EXPECT_EQ(timed.run.exitCode, 2);
        EXPECT_EQ(timed.run.standardError, std::string("vok: ") + c.message + "; see vok --help\n");
    }
    // The results cannot be the sweep's own file, and a folder that takes no
    // file is found out before the instrument is swept.
    TimedRun timed = sweep(folder, {"/dev/null", "a.s1p", "a.s1p"});
    EXPECT_EQ(timed.run.standardError, "vok: 'a.s1p' is the file the sweep is saved in\n");
    timed = sweep(folder, {"/dev/null", "missing/a.s1p", "a.txt"});
    EXPECT_EQ(timed.run.standardError,
              "vok: cannot create 'missing/a.s1p': No such file or directory\n");
    // None of the refused runs left a file.
    EXPECT_EQ(directoryEntries(folder.dir.path()), folder.entriesBeside({}));
}

// The simulated instrument itself, byte for byte, as a raw client sees it:
// the tests above are only as good as it is.
std::string exchange(int port, const std::string& bytes, const std::string& until = "ch> ") {
    // The port is non-blocking, so reads return at once.
    if (!bytes.empty()) {
        EXPECT_EQ(::write(port, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Reads until the reply ends with `until` or five seconds pass. An empty or failed read waits
    // 1 ms before looking again.
    while (std::chrono::steady_clock::now() < end &&
           (got.size() < until.size() ||
            got.compare(got.size() - until.size(), until.size(), until) != 0)) {
        char buffer[4096];
        const ssize_t n = ::read(port, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        if (n <= 0) ::usleep(1000);
    }
    return got;
}

TEST(Sweep, TheSimulatedInstrumentAnswersAsTheShellDoes) {
    SimulatorSetup setup;
    setup.dialect = InstrumentDialect::Original;
    setup.start = 50000;
    // 3000000000 does not fit a signed 32-bit value, which is how the sweep command reports it
    // below.
    setup.stop = 3000000000u;
    setup.points = 11;
    InstrumentSimulator original(setup);
    ASSERT_TRUE(original.ready());
    const int port = ::open(original.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);
    // Opening the port alone brings the banner; empty bytes send nothing.
    EXPECT_EQ(exchange(port, ""), "\r\nNanoVNA Shell\r\nch> ");  // the link's banner
    EXPECT_EQ(exchange(port, "\r"), "\r\nch> ");
    // LF and other control bytes are dropped, the rest echoed.
    EXPECT_EQ(exchange(port, "swe\nep\r"), "sweep\r\n50000 -1294967296 11\r\nch> ");
    // An unknown command is echoed and answered with its name and "?".
    EXPECT_EQ(exchange(port, "frob 1\r"), "frob 1\r\nfrob?\r\nch> ");
    EXPECT_EQ(exchange(port, "scan 1 2 3 4 5\r"),
              "scan 1 2 3 4 5\r\ntoo many arguments, max 4\r\nch> ");
    EXPECT_EQ(exchange(port, "scan 9 1 11 3\r"),
              "scan 9 1 11 3\r\nfrequency range is invalid\r\nch> ");
    EXPECT_EQ(exchange(port, "scan 1 9 102 3\r"),
              "scan 1 9 102 3\r\nsweep points exceeds range 101\r\nch> ");
    EXPECT_EQ(exchange(port, "bandwidth\r"), "bandwidth\r\nbandwidth?\r\nch> ");
    // A line is cut after 47 characters: "1e6" reads as 1, the cut number as its first digits.
    const std::string longLine = "sweep 1e6 " + std::string(40, '9') + "\r";
    EXPECT_EQ(exchange(port, longLine), longLine.substr(0, longLine.size() - 1) + "\r\nch> ");
    EXPECT_EQ(original.state().start, 1u);
    std::uint32_t wrapped = 0;  // 37 nines in the firmware's 32-bit arithmetic
    // Unsigned 32-bit arithmetic wraps modulo 2^32, the way the firmware's parser does.
    for (int i = 0; i < 37; ++i) wrapped = wrapped * 10 + 9;
    EXPECT_EQ(original.state().stop, wrapped);
    // Three points from 1 MHz to 2 MHz put the middle point at 1.5 MHz.
    const std::string scan = exchange(port, "scan 1000000 2000000 3 3\r");
    EXPECT_EQ(scan.rfind("scan 1000000 2000000 3 3\r\n1000000 0.", 0), 0u) << scan;
    EXPECT_NE(scan.find("\r\n1500000 "), std::string::npos);
    // A scan leaves the instrument paused; vok's closing "resume" undoes this.
    EXPECT_TRUE(original.state().paused);
    EXPECT_EQ(original.state().points, 11) << "the original keeps its own points";
    ::close(port);

    SimulatorSetup question;
    question.dialect = InstrumentDialect::H4Question;
    question.banner = false;
    InstrumentSimulator h4(question);
    const int other = ::open(h4.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    // This dialect answers a bare CR with "?" before the prompt.
    EXPECT_EQ(exchange(other, "\r"), "\r\n?\r\nch> ");
    EXPECT_EQ(exchange(other, "scan 1000000 2000000 401 0\r"),
              "scan 1000000 2000000 401 0\r\nch> ");
    EXPECT_EQ(h4.state().points, 401) << "an H4 keeps the scan's points";
    // The scan changed the points to 401 but left the sweep's start and stop as they were.
    EXPECT_EQ(exchange(other, "sweep\r"), "sweep\r\n1000000 30000000 401\r\nch> ");
    ::close(other);

    // The instrument prints floats with nine decimals.
    EXPECT_EQ(InstrumentSimulator::firmwareFloat(0.5f), "0.500000000");
    EXPECT_EQ(InstrumentSimulator::firmwareFloat(-0.25f), "-0.250000000");
    EXPECT_EQ(InstrumentSimulator::firmwareFloat(INFINITY), "\x19");
}

}  // namespace
