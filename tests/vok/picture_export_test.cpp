// Pictures of the plot window: `vok --png` draws the view the window opens on
// without any display, the P key writes what the window shows beside the
// measurement, and every failure ends with one line and no file.
#include "vok/picture_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/picture_file.h"
#include "plot_test_fixture.h"
#include "tests/support/png_reading.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"
#include "vok/settings_file.h"

using namespace vok;

namespace {

// The decoded picture holds exactly the page and the palette of the raster.
void expectPictureOfPage(const PngPicture& picture, const Raster& raster, int page) {
    // An ASSERT here returns from this helper only, and the calling test goes on to its later
    // checks. The sizes are checked first, so the pixel comparison below runs only on a picture of
    // the raster's width and height.
    ASSERT_TRUE(picture.ok) << picture.problem;
    ASSERT_EQ(picture.width, static_cast<std::uint32_t>(raster.width));
    ASSERT_EQ(picture.height, static_cast<std::uint32_t>(raster.height));
    // Pixels are compared as bytes, one per decoded pixel. The colours they stand for are checked
    // through the palette below.
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), raster.pages[page]));
    // All 256 palette entries are compared, three bytes each. Entry n sits at bytes 3n to 3n+2 of
    // the decoded palette, so entry 2 is bytes 6, 7 and 8.
    for (int entry = 0; entry < 256; ++entry) {
        std::uint8_t rgb[3];
        paletteRgb(raster, entry, rgb);
        EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 3),
                  std::vector<std::uint8_t>(picture.palette.begin() + entry * 3,
                                            picture.palette.begin() + entry * 3 + 3))
            << "palette entry " << entry;
    }
}

// A vok.ini of the given screen and grid modes.
void writeSettingsFile(const std::string& path, int screenMode, int gridMode) {
    // The start defaults fill the shell first. Then only the settings path and the two modes are
    // set before saving.
    auto shell = std::make_unique<ShellState>();
    applyStartDefaults(*shell);
    shell->settingsPath = path;
    shell->view.screenMode = static_cast<std::int8_t>(screenMode);
    shell->view.gridMode = static_cast<std::int8_t>(gridMode);
    // Inside a void helper, this ASSERT ends only the helper, so the caller continues even when
    // saving failed.
    ASSERT_TRUE(saveSettings(*shell));
}

// What the window shows when the panel opens it on this measurement with these
// settings: the real opening, on a device whose user leaves at once.
std::unique_ptr<Raster> windowPicture(const std::string& measurement, const std::string& settings,
                                      int plotIndex) {
    // The same objects the panel uses are built here and opened on the given settings, so the
    // raster holds the window's first drawing.
    auto shell = std::make_unique<ShellState>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    auto raster = std::make_unique<Raster>();
    shell->settingsPath = settings;
    // The settings path is set before readStartSettings, so the start reads the vok.ini given
    // here.
    readStartSettings(*shell, measurement.c_str());
    loadMeasurement(shell->load, *sweep, *fit);
    ScriptedDevice device;
    PlotSession session{*shell, *sweep, *fit, device, *raster};
    EXPECT_TRUE(openPlotDevice(session, 0, 0, true));
    // Plot 1 is what the opening draws. Only another plot needs the view's plot index changed and
    // a redraw.
    if (plotIndex != 1) {
        shell->view.plotIndex = plotIndex;
        redrawPlot(session, true);
    }
    // The session and the other objects end here. Only the raster is handed back, holding its
    // pages and the index of the shown page.
    return raster;
}

TEST(PictureExport, DrawsWhatTheWindowShowsInTheSettingsScreenModeOrTheGivenSize) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 201;
    const std::string measurement = dir.file("probe.s1p");
    ASSERT_TRUE(writeMeasurementFile(measurement, plan));
    const std::string settings = dir.file("vok.ini");
    // Screen mode 12 and grid mode 5 go into vok.ini, and the export reads them through the
    // settings path passed beside the request.
    writeSettingsFile(settings, 12, 5);

    PictureRequest request{measurement, dir.file("out.png")};
    ASSERT_EQ(runPictureExport(request, settings), 0);
    auto window = windowPicture(measurement, settings, 1);
    // Screen mode 12 is expected to give a window 640 pixels wide.
    EXPECT_EQ(window->width, 640);
    expectPictureOfPage(readPngFile(request.picturePath), *window, window->shownPage);

    // Another plot, at another size: the window in that mode on that plot.
    request.plotIndex = 0;
    // The request's screen mode overrides the file. To draw the matching window, the file is
    // rewritten with mode 20 after the export and before windowPicture runs.
    request.screenMode = 20;
    ASSERT_EQ(runPictureExport(request, settings), 0);
    writeSettingsFile(settings, 20, 5);
    window = windowPicture(measurement, settings, 0);
    expectPictureOfPage(readPngFile(request.picturePath), *window, window->shownPage);
    // Exporting twice to one name replaces out.png, and no temporary or second file may remain
    // beside it.
    EXPECT_EQ(directoryEntries(dir.path()),
              (std::vector<std::string>{"out.png", "probe.s1p", "vok.ini"}));
}

// A copy of the built program in a directory of its own (no vok.ini beside
// it), run with an environment that has no display of any kind.
struct NoDisplayRun {
    TempDir dir;
    std::string program;

    // Each run gets a fresh copy in a new temporary directory, so no settings file lies beside the
    // program.
    explicit NoDisplayRun(const std::string& built, const std::string& name = "vok") {
        EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // for user nobody
        program = dir.file(name);
        std::filesystem::copy_file(built, program);
    }
    ProgramRun run(const std::vector<std::string>& arguments, bool asNobody = false) const {
        // env -i clears the whole environment and sets only these, so no display variable reaches
        // the program. HOME and XDG_CONFIG_HOME point into the run's own directory.
        std::vector<std::string> words = {"-i", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                          "XDG_CONFIG_HOME=" + dir.path() + "/config"};
        std::string starter = "/usr/bin/env";
        // setpriv changes user and group, drops supplementary groups, and then runs the same env
        // -i. XDG_CONFIG_HOME is not set in this branch.
        if (asNobody) {
            starter = "/usr/bin/setpriv";
            words = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/env"};
            words.insert(words.end(), {"-i", "PATH=/usr/bin:/bin", "HOME=" + dir.path()});
        }
        // The order is the starter's words, then the program, then --png, then the caller's
        // arguments. The directory is the working directory, so relative names such as probe.s1p
        // resolve inside it.
        words.push_back(program);
        words.push_back("--png");
        words.insert(words.end(), arguments.begin(), arguments.end());
        return runProgram(starter, words, dir.path());
    }
};

TEST(PictureExportProgram, WritesAPictureWithNoDisplayThatImageToolsOpen) {
    // Both built programs must write the same kind of picture with --png.
    for (const std::string& built : {std::string(VOK_PROGRAM), std::string(VOK_PANEL_PROGRAM)}) {
        SCOPED_TRACE(built);
        NoDisplayRun vok(built);
        MeasurementPlan plan;
        ASSERT_TRUE(writeMeasurementFile(vok.dir.file("probe.s1p"), plan));
        const ProgramRun run = vok.run({"probe.s1p", "probe.png", "--plot", "2"});
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        EXPECT_EQ(run.standardOutput, "");
        const PngPicture picture = readPngFile(vok.dir.file("probe.png"));
        ASSERT_TRUE(picture.ok) << picture.problem;
        EXPECT_EQ(picture.width, 800u);  // no settings: the start default, 800 x 600
        EXPECT_EQ(picture.height, 600u);
        // More than 1000 non-zero pixels shows that something was drawn; a picture made only of
        // entry 0 fails here.
        EXPECT_GT(std::count_if(picture.pixels.begin(), picture.pixels.end(),
                                [](std::uint8_t p) { return p != 0; }),
                  1000);

        const std::string identify = identifyProgram();
        if (identify.empty()) continue;  // the decoding above still checked the file
        const ProgramRun identified = runProgram(identify, {vok.dir.file("probe.png")});
        EXPECT_EQ(identified.exitCode, 0) << identified.standardError;
        EXPECT_NE(identified.standardOutput.find("PNG 800x600"), std::string::npos)
            << identified.standardOutput;
    }
    // The skip comes after the loop, so the decoding checks have already run for both programs
    // before the test is reported as skipped.
    if (identifyProgram().empty()) GTEST_SKIP() << "ImageMagick's identify is not installed";
}

TEST(PictureExportProgram, FailuresEndWithOneLineAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool asNobody;
        const char* message;  // start of the line on standard error
        int exitCode = 1;
    };
    // Messages are matched as prefixes, so cases such as the plot range or /dev/null leave the
    // rest of the line open.
    const Case cases[] = {
        {"missing measurement", {"none.s1p", "out.png"}, false, "vok: cannot open 'none.s1p'"},
        {"plot the file does not have",
         {"probe.s1p", "out.png", "--plot", "7"},
         false,
         "vok: 'probe.s1p' has plots 0 to "},
        // Mistakes of the command line end with exit code 2.
        {"plot that is no number",
         {"probe.s1p", "out.png", "--plot", "x"},
         false,
         "vok: --plot takes",
         2},
        {"size no window has",
         {"probe.s1p", "out.png", "--size", "10x10"},
         false,
         "vok: --size takes",
         2},
        {"no picture name", {"probe.s1p"}, false, "vok: usage: vok --png", 2},
        {"folder that does not exist",
         {"probe.s1p", "none/out.png"},
         false,
         "vok: cannot create 'none/out.png': No such file or directory"},
        {"picture name that is a folder",
         {"probe.s1p", "locked"},
         false,
         "vok: cannot create 'locked': Is a directory"},
        {"the measurement itself",
         {"probe.s1p", "./probe.s1p"},
         false,
         "vok: './probe.s1p' is the measurement"},
        {"not a file", {"probe.s1p", "/dev/null"}, false, "vok: cannot create '/dev/null'"},
        {"folder that refuses new files",
         {"probe.s1p", "locked/out.png"},
         true,
         "vok: cannot create 'locked/out.png': Permission denied"},
    };
    // Root ignores the 0555 mode of locked. So that case switches to nobody, and only when the
    // tests run as root; any other user is already refused by the mode.
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps one case's leftovers out of the next case's
        // listing.
        NoDisplayRun vok(VOK_PROGRAM);
        MeasurementPlan plan;
        plan.points = 40;
        ASSERT_TRUE(writeMeasurementFile(vok.dir.file("probe.s1p"), plan));
        // The measurement is made readable by all, so the run as nobody can still read it.
        ASSERT_EQ(::chmod(vok.dir.file("probe.s1p").c_str(), 0644), 0);
        const std::string original = readFileText(vok.dir.file("probe.s1p"));
        ASSERT_EQ(::mkdir(vok.dir.file("locked").c_str(), 0555), 0);
        // chmod after mkdir sets 0555 exactly, because the mode given to mkdir is reduced by the
        // umask.
        ASSERT_EQ(::chmod(vok.dir.file("locked").c_str(), 0555), 0);
        // This listing is the baseline: a failed run must not add any file, not even a temporary
        // one.
        const std::vector<std::string> before = directoryEntries(vok.dir.path());

        const ProgramRun run = vok.run(c.arguments, c.asNobody && root);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // rfind from position 0 matches only at the very start, so this checks that the message is
        // a prefix.
        EXPECT_EQ(run.standardError.rfind(c.message, 0), 0u) << run.standardError;
        // Exactly one newline means a single line on standard error.
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_EQ(directoryEntries(vok.dir.path()), before);
        EXPECT_TRUE(directoryEntries(vok.dir.file("locked")).empty());
        // The measurement is compared byte for byte, which matters most for the case that names
        // the measurement itself as the picture.
        EXPECT_EQ(readFileText(vok.dir.file("probe.s1p")), original);
    }
}

TEST(ViewPicturePath, NameWithoutExtensionAndPlotBesideTheMeasurement) {
    const struct {
        const char* measurement;
        int plot;
        const char* picture;
    } cases[] = {
        {"/data/field/probe.s1p", 1, "/data/field/probe-1.png"},
        {"probe.s2p", 0, "probe-0.png"},
        {"site.v2/probe", 3, "site.v2/probe-3.png"},
        {"a/b.c.csv", 6, "a/b.c-6.png"},
        {"a\\b.s1p", 2, "a\\b-2.png"},
        {".hidden", 1, ".hidden-1.png"},
    };
    // Only the extension of the last path part is dropped before -plot.png is added. For example,
    // b.c.csv keeps b.c, while site.v2 and .hidden keep their dots.
    for (const auto& c : cases)
        EXPECT_EQ(viewPicturePath(c.measurement, c.plot), c.picture) << c.measurement;
}

TEST(PictureKey, WritesTheShownPageBesideTheMeasurementAndNamesItInTheTitle) {
    TempDir dir;
    PlotRig rig;
    rig.shell->load.measurementPath = dir.file("probe.s1p");
    rig.open();
    // The opening title is kept so that it can be compared once the notice has run out.
    const std::string title = rig.shell->view.windowTitle;

    rig.key('p');
    expectPictureOfPage(readPngFile(dir.file("probe-1.png")), *rig.raster, rig.raster->shownPage);
    // The title names only the picture's file, not its folder.
    EXPECT_EQ(rig.device.title, "3.65   probe-1.png written");
    const auto now = std::chrono::steady_clock::now();
    // The time is passed in, so the test steps time without waiting. At the moment of writing the
    // notice stays, and three seconds later the opening title is back.
    restoreTitleAfterNotice(rig.session, now);
    EXPECT_EQ(rig.device.title, "3.65   probe-1.png written");  // still the moment
    restoreTitleAfterNotice(rig.session, now + std::chrono::seconds(3));
    EXPECT_EQ(rig.device.title, title);

    // Saved curves under the current ones: the picture holds the overlay.
    handlePlotMouse(rig.session, {true, -1, false, false});  // plot 2
    // Upper-case P writes a picture here just as lower-case p did above.
    rig.key('S');
    rig.key('O');
    ASSERT_EQ(rig.shell->saved.overlayState, OverlayState::overlaid);
    rig.key('P');
    expectPictureOfPage(readPngFile(dir.file("probe-2.png")), *rig.raster, rig.raster->shownPage);

    // A folder that cannot take the picture: the title says why; nothing else changes.
    rig.shell->load.measurementPath = dir.file("none/probe.s1p");
    rig.key('P');
    EXPECT_EQ(rig.device.title, "3.65   cannot create '" + dir.file("none/probe-2.png") +
                                    "': No such file or directory");
    // The failed write left no file and created no folder.
    EXPECT_EQ(directoryEntries(dir.path()),
              (std::vector<std::string>{"probe-1.png", "probe-2.png"}));
}

}  // namespace

namespace {

TEST(PictureExportProgram, HelpListsTheOptionAndTheKey) {
    const ProgramRun run = runProgram(VOK_PROGRAM, {"--help"});
    EXPECT_NE(run.standardOutput.find("vok --png MEASUREMENT OUT.png [--plot N] [--size WxH]"),
              std::string::npos);
    // Help must name both the --png form and the P key.
    EXPECT_NE(run.standardOutput.find("P: picture NAME-PLOT.png"), std::string::npos);
}

}  // namespace

namespace {

// Writing that fails part way (here: the file-size limit, which fails the
// write as a full disk does) leaves the older picture whole and nothing else;
// a picture name that is a symbolic link keeps its link.
TEST(PictureFile, AFailedWriteLeavesTheOldPictureAndALinkStaysALink) {
    TempDir dir;
    PlotRig rig;
    rig.open();
    const std::string old = "an older picture";
    ASSERT_TRUE(writeFileText(dir.file("old.png"), old));

    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ is ignored while the limit holds, so a write past the limit fails with an error
    // instead of killing the test process.
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limits), 0);
    const rlimit small{1000, limits.rlim_max};  // below any picture
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool saved =
        savePictureFile(*rig.raster, rig.raster->shownPage, dir.file("old.png"), error);
    ::setrlimit(RLIMIT_FSIZE, &limits);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(saved);
    // The error text names the target and the system's message for the failed write.
    EXPECT_EQ(error, "cannot write '" + dir.file("old.png") + "': File too large");
    // The old content survives and no other entry remains, so the failed write left nothing
    // partial behind.
    EXPECT_EQ(readFileText(dir.file("old.png")), old);
    EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"old.png"});

    ASSERT_EQ(::mkdir(dir.file("pictures").c_str(), 0755), 0);
    // The link is relative and points from pictures to old.png in the parent directory.
    ASSERT_EQ(::symlink("../old.png", dir.file("pictures/link.png").c_str()), 0);
    ASSERT_TRUE(
        savePictureFile(*rig.raster, rig.raster->shownPage, dir.file("pictures/link.png"), error))
        << error;
    struct stat status {};
    ASSERT_EQ(::lstat(dir.file("pictures/link.png").c_str(), &status), 0);
    // After the save the name is still a link, and the picture is found in old.png, the file it
    // points to.
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    expectPictureOfPage(readPngFile(dir.file("old.png")), *rig.raster, rig.raster->shownPage);
    // No file was left beside the link.
    EXPECT_EQ(directoryEntries(dir.file("pictures")), std::vector<std::string>{"link.png"});
}

}  // namespace
