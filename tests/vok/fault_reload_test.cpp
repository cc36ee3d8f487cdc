// The measurement file changes or disappears while vok's panel shows it (the
// analyser rewrites it, the user deletes or replaces it) and the panel then
// reloads it, as it does when the plot window closes. A file that cannot be
// loaded any more gives an empty sweep and the name in red, without values or
// cursor; Esc still saves and ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "model/fit.h"
#include "tests/support/test_files.h"
#include "vok/session.h"

using namespace vok;

namespace {

const char* const fivePoints =
    "# MHz S RI R 50\n"
    "1 0.6 -0.2\n"
    "2 0.55 -0.25\n"
    "5 0.5 -0.3\n"
    "10 0.45 -0.35\n"
    "50 0.4 -0.4\n";

// Builds a header and count identical points at 1, 2, … count MHz; with 9000 the test expects the
// sweep to stop at sweepCapacity points.
std::string manyPoints(int count) {
    std::string text = "# MHz S RI R 50\n";
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + " 0.5 -0.3\n";
    return text;
}

// One way of damaging the file. apply changes what lies at the path, and lastIndex is the sweep's
// expected last index once reloaded, with -1 meaning no points.
struct Change {
    const char* name;
    std::function<void(const std::string& path)> apply;
    int lastIndex;  // after the reload
};

// ASSERT_TRUE in a void helper returns only from the helper, so a failed write marks the test
// failed while the caller goes on.
void replaceWith(const std::string& path, const std::string& text) {
    ASSERT_TRUE(writeFileText(path, text));
}

// Returns one letter per non-blank cell of the row, 'R' for red and 'n' for any other colour, so
// blanks drop out; row 2 yields nine letters, one per character of "probe.s1p".
std::string rowColours(const ConsoleGrid& grid, int row) {
    std::string colours;
    for (int column = 1; column <= grid.columns(); ++column) {
        if (grid.cell(column, row).character != ' ')
            colours += grid.cell(column, row).colour == consoleRed ? 'R' : 'n';
    }
    return colours;
}

TEST(ReloadFaults, AChangedOrMissingFileReloadsAsAnEmptySweepWithTheNameInRed) {
    const Change changes[] = {
        {"deleted", [](const std::string& p) { ::unlink(p.c_str()); }, -1},
        {"emptied", [](const std::string& p) { replaceWith(p, ""); }, -1},
        {"replaced by a directory",
         [](const std::string& p) { ::unlink(p.c_str()), ::mkdir(p.c_str(), 0755); }, -1},
        {"replaced by a named pipe without a writer",
         [](const std::string& p) { ::unlink(p.c_str()), ::mkfifo(p.c_str(), 0644); }, -1},
        {"left with comments only",
         [](const std::string& p) { replaceWith(p, "! exported 12:00\n!\n"); }, -1},
        {"overwritten with binary bytes",
         [](const std::string& p) {
             std::string bytes;
             // Yields 5000 bytes whose values run through 0 to 250, none of them forming the
             // expected header.
             for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7919) % 251);
             replaceWith(p, bytes);
         },
         -1},
        {"one line without end, longer than any line may be",
         [](const std::string& p) {
             // 17 << 20 is 17825792 digits after the "1 ", with no line end.
             replaceWith(p, "# MHz S RI R 50\n1 " + std::string(17 << 20, '5'));
         },
         -1},
        {"cut in the middle of its first data line",
         [](const std::string& p) { replaceWith(p, "# MHz S RI R 50\n1 0.2"); }, 0},
        {"grown beyond the capacity of the sweep",
         [](const std::string& p) { replaceWith(p, manyPoints(9000)); }, sweepCapacity - 1},
    };
    // Each case gets its own directory and fresh state, so one damaged file cannot leak into the
    // next case.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        auto shell = std::make_unique<ShellState>();
        auto sweep = std::make_unique<Sweep>();
        auto fit = std::make_unique<FitState>();
        shell->load.measurementPath = dir.file("probe.s1p");
        shell->settingsPath = dir.file("vok.ini");
        applyStartDefaults(*shell);
        shell->load.geometry.buriedLength = 0.3f;
        shell->load.geometry.rodSpacing = 0.08f;
        shell->load.geometry.rodDiameter = 0.01f;
        int saves = 0;
        SessionHooks hooks;
        // Reporting the plot as opened and closed at once lets a single click trigger the reload.
        hooks.openPlot = [] { return true; };  // the plot window opens and is closed again
        hooks.save = [&saves] { ++saves; };
        replaceWith(shell->load.measurementPath, fivePoints);

        PanelSession session(*shell, *sweep, *fit, hooks);
        session.start();
        // The five points of fivePoints give indices 0 to 4.
        ASSERT_EQ(sweep->lastIndex, 4);
        ASSERT_EQ(rowColours(session.grid(), 2), "nnnnnnnnn");

        change.apply(shell->load.measurementPath);
        // The press at column 16, row 4 opens the plot; true means the session keeps running.
        ASSERT_TRUE(session.handle(ConsoleEvent::mouseAt(MouseAction::LeftPress, 16, 4)));

        EXPECT_EQ(sweep->lastIndex, change.lastIndex);
        const ConsoleGrid& grid = session.grid();
        // A file cut in its first data line still keeps one point (index 0), so the name stays
        // normal and the cursor shows.
        EXPECT_EQ(rowColours(grid, 2), change.lastIndex < 0 ? "RRRRRRRRR" : "nnnnnnnnn");
        EXPECT_EQ(grid.cursorVisible(), change.lastIndex >= 0);
        // Values need two points to be read out.
        const bool values = change.lastIndex > 0;
        for (int row = 4; row <= 7; ++row) {
            // Text from column 15 on is all blank exactly when fewer than two points were loaded.
            EXPECT_EQ(grid.rowText(row).substr(14) != std::string(12, ' '), values) << grid.dump();
        }
        // With lastIndex -1 this loop is skipped; otherwise every kept point must lie in 0 to
        // 9999.9.
        for (int i = 0; i <= sweep->lastIndex; ++i) {
            ASSERT_TRUE(sweep->permittivity[i] >= 0 && sweep->permittivity[i] <= 9999.9f);
        }

        // Esc returns false to end the session and must still save exactly once, even after a
        // failed reload.
        EXPECT_FALSE(session.handle(ConsoleEvent::keyPress(ConsoleKey::Escape)));
        EXPECT_EQ(saves, 1);
    }
}

}  // namespace
