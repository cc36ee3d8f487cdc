// vok's command line: the forms it takes, the options of each, and the slips
// of a hand (an option after the names, an unknown one) answered with exit
// code 2 and one line pointing at --help, by vok and vok-panel alike.
#include "vok/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

// Puts "vok" in front as argv[0], so each case lists only the words a user types after the program
// name; the vector holds only pointers, and those point at the caller's words.
CommandLineRead readWords(const std::vector<const char*>& words, VokCommand& command,
                          std::string& error) {
    std::vector<const char*> argv = {"vok"};
    argv.insert(argv.end(), words.begin(), words.end());
    return readVokCommand(static_cast<int>(argv.size()), argv.data(), command, error);
}

// Brackets each word so that a word holding spaces, such as a --dimensions value, shows as one
// word in a failure trace; {"a.s1p", "-"} gives "vok [a.s1p] [-]".
std::string wordsText(const std::vector<const char*>& words) {
    std::string text = "vok";
    for (const char* word : words) text += std::string(" [") + word + "]";
    return text;
}

TEST(CommandLine, FormsNamesAndTheirOptions) {
    // plot, screenMode and probe start at the values readVokCommand is expected to leave when no
    // --plot, --size or --dimensions is given, so most cases list only words, form and names;
    // probe only says whether a probe was read.
    struct Case {
        std::vector<const char*> words;
        VokForm form;
        std::vector<std::string> names;
        int plot = 1, screenMode = 0;
        bool probe = false;
    };
    // The form follows from the form option and the count of names: none, one or three names with
    // no form option give Panel, two give Convert. Options other than the form options may stand
    // after the names. --size 512x384 is expected to give screenMode 16 and 1024x768 to give 20.
    // After "--", every word is a name, even "--csv", "-h" or a second "--".
    const Case cases[] = {
        {{}, VokForm::Panel, {}},
        {{"a.s1p"}, VokForm::Panel, {"a.s1p"}},
        {{"a.s1p", "b", "c"}, VokForm::Panel, {"a.s1p", "b", "c"}},
        {{"a.s1p", "a.txt"}, VokForm::Convert, {"a.s1p", "a.txt"}},
        {{"a.s1p", "-"}, VokForm::Convert, {"a.s1p", "-"}},  // a lone "-" is a name
        {{"--dimensions", "300 20 80 10 2 0 0 0 mm d", "a.s1p", "a.txt"},
         VokForm::Convert,
         {"a.s1p", "a.txt"},
         1,
         0,
         true},
        {{"a.s1p", "a.txt", "--dimensions=12 1 4 0.5 10"},
         VokForm::Convert,
         {"a.s1p", "a.txt"},
         1,
         0,
         true},
        {{"--csv", "a.s1p"}, VokForm::Csv, {"a.s1p"}},
        {{"--dimensions", "12 1 4 0.5 10", "--csv", "a.s1p", "-"},
         VokForm::Csv,
         {"a.s1p", "-"},
         1,
         0,
         true},
        {{"--png", "a.s1p", "a.png"}, VokForm::Png, {"a.s1p", "a.png"}},
        {{"--png", "a.s1p", "a.png", "--plot", "0", "--size", "512x384"},
         VokForm::Png,
         {"a.s1p", "a.png"},
         0,
         16},
        {{"--png", "--size=1024x768", "a.s1p", "--plot", "6", "a.png"},
         VokForm::Png,
         {"a.s1p", "a.png"},
         6,
         20},
        {{"--nec", "a.s1p", "--at", "7", "--dimensions", "12 1 4 0.5 10", "a.nec"},
         VokForm::Nec,
         {"a.s1p", "a.nec"},
         1,
         0,
         true},
        // "--" ends the options: names that start with "-".
        {{"--", "-a.s1p", "--csv"}, VokForm::Convert, {"-a.s1p", "--csv"}},
        {{"--csv", "--", "-a.s1p"}, VokForm::Csv, {"-a.s1p"}},
        {{"--", "-h"}, VokForm::Panel, {"-h"}},
        {{"a.s1p", "--", "--"}, VokForm::Convert, {"a.s1p", "--"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wordsText(c.words));
        VokCommand command;
        std::string error;
        // ASSERT rather than EXPECT, so a failed read stops this case before its fields are
        // checked, and the error text is printed.
        ASSERT_EQ(readWords(c.words, command, error), CommandLineRead::Run) << error;
        EXPECT_EQ(command.form, c.form);
        EXPECT_EQ(command.names, c.names);
        EXPECT_EQ(command.plotIndex, c.plot);
        EXPECT_EQ(command.screenMode, c.screenMode);
        EXPECT_EQ(command.probe.has_value(), c.probe);
    }

    // The probe of --dimensions, as a dimensions line gives it.
    VokCommand command;
    std::string error;
    // Eight numbers, then "mm" and "d": the third number, 80, is expected back as 0.08, "d" as
    // wireByDiameter, and the seventh number, -3, as cmGainStep.
    ASSERT_EQ(readWords({"--dimensions", "300 20 80 10 2 1.5 -3 4 mm d", "a", "b"}, command, error),
              CommandLineRead::Run);
    // Stops here when the optional is empty, so the dereferences below never touch an empty probe.
    ASSERT_TRUE(command.probe);
    EXPECT_EQ(command.probe->rodSpacing, 0.08f);
    EXPECT_EQ(command.probe->conductorKind, wireByDiameter);
    EXPECT_EQ(command.probe->cmGainStep, -3);
    EXPECT_EQ(command.probe->metricUnits, 255);
}

// -h/--help and -V/--version are answered wherever they stand, even after names or after an
// unknown option such as "-x", which would otherwise be a Mistake; only after "--" do they become
// plain names, and the read is then Run.
TEST(CommandLine, HelpAndVersionWhereverTheyStandBeforeTheEndOfOptions) {
    struct Case {
        std::vector<const char*> words;
        CommandLineRead read;
    };
    const Case cases[] = {
        {{"--help"}, CommandLineRead::Help},
        {{"-h"}, CommandLineRead::Help},
        {{"a.s1p", "a.txt", "-h"}, CommandLineRead::Help},
        {{"-x", "--help"}, CommandLineRead::Help},
        {{"--version"}, CommandLineRead::Version},
        {{"-V"}, CommandLineRead::Version},
        {{"--csv", "a.s1p", "-V"}, CommandLineRead::Version},
        {{"--", "--help", "x"}, CommandLineRead::Run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wordsText(c.words));
        VokCommand command;
        std::string error;
        EXPECT_EQ(readWords(c.words, command, error), c.read);
    }
}

// Each error is compared whole. The cases show the order of the checks: an unknown option is named
// as such; a form option after the names is told to come first, with its usage; an option that
// does not fit the chosen form names that form's usage; and a wrong count of names gives the usage
// line alone.
TEST(CommandLine, MistakesAreNamedInOneLine) {
    struct Case {
        std::vector<const char*> words;
        const char* error;
    };
    const Case cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"a.s1p", "out.txt", "-v"}, "unknown option '-v'"},
        {{"--cvs", "a.s1p"}, "unknown option '--cvs'"},
        {{"--plot=2x", "a"}, "--plot is no option of 'vok [MEASUREMENT]'"},
        {{"a.s1p", "--csv"}, "--csv comes before the file names (vok --csv MEASUREMENT [OUT.csv])"},
        {{"a.s1p", "a.png", "--png"},
         "--png comes before the file names (vok --png MEASUREMENT OUT.png [--plot N] [--size "
         "WxH] [--style window|report] [--log|--linear])"},
        {{"--csv", "--png", "a", "b"}, "--csv and --png cannot be combined"},
        {{"a.s1p", "--nec", "--at", "7"},
         "--nec comes before the file names (vok --nec MEASUREMENT --at F[,F...] [--ground 0|2] "
         "[OUT.nec])"},
        {{"--nec", "a.s1p"}, "--nec needs the frequencies of the cards, such as --at 7,14"},
        {{"--csv", "a.s1p", "--at", "7"}, "--at is no option of 'vok --csv MEASUREMENT [OUT.csv]'"},
        {{"--csv", "--csv", "a"}, "--csv stands twice"},
        {{"--csv=yes", "a"}, "--csv takes no value"},
        {{"--csv"}, "usage: vok --csv MEASUREMENT [OUT.csv]"},
        {{"--csv", "a", "b", "c"}, "usage: vok --csv MEASUREMENT [OUT.csv]"},
        {{"--png", "a.s1p"},
         "usage: vok --png MEASUREMENT OUT.png [--plot N] [--size WxH] [--style window|report] "
         "[--log|--linear]"},
        {{"a.s1p", "a.txt", "--plot", "2"},
         "--plot is no option of 'vok MEASUREMENT RESULTS [--unfit FILE]'"},
        {{"--dimensions", "12 1 4 0.5 10", "a.s1p"},
         "--dimensions is no option of 'vok [MEASUREMENT]'"},
        {{"a.s1p", "a.txt", "--dimensions"}, "--dimensions needs a value (TEXT)"},
        {{"--png", "a", "b", "--plot", "two"}, "--plot takes a plot number from 0 up, not 'two'"},
        {{"--png", "a", "b", "--plot", "-1"}, "--plot takes a plot number from 0 up, not '-1'"},
        {{"--png", "a", "b", "--size", "800x601"},
         "--size takes 512x384, 640x480, 800x600 or 1024x768, not '800x601'"},
        {{"--dimensions", "300 20 80 mm", "a", "b"},
         "3 numbers where 5 to 8 belong; --dimensions takes \"BURIED EXPOSED SPACING DIAMETER "
         "WIRE [CAPACITANCE GAIN PHASE] [mm] [d|s]\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wordsText(c.words));
        VokCommand command;
        std::string error;
        // The read must be a Mistake before its text is compared, so a case that passes by
        // accident stops at once.
        ASSERT_EQ(readWords(c.words, command, error), CommandLineRead::Mistake);
        EXPECT_EQ(error, c.error);
    }
}

// The real programs, as a user types the slips: exit code 2, one line that
// points at --help, nothing on standard output and no file written (no
// results file named "--csv", no panel).
TEST(CommandLineProgram, SlipsEndWithExitTwoAndOneLinePointingAtHelp) {
    // One measurement of 5 points is the only file the slips may leave in the directory.
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 5;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    // Each slip is also a Mistake in the table above; the --dimensions line here fails on its last
    // word "q", since only d or s may stand there.
    const std::vector<std::vector<std::string>> slips = {
        {"probe.s1p", "--csv"},
        {"probe.s1p", "out.txt", "-v"},
        {"-x"},
        {"probe.s1p", "-x"},
        {"--dimensions", "300 20 80 10 2 0 0 0 mm q", "probe.s1p", "out.txt"},
        {"--png", "probe.s1p"},
    };
    // Both programs are run, so vok-panel must answer the same slips with the same exit code and
    // message form as vok.
    for (const char* program : {VOK_PROGRAM, VOK_PANEL_PROGRAM}) {
        for (const auto& slip : slips) {
            SCOPED_TRACE(std::string(program) + " " + testing::PrintToString(slip));
            const ProgramRun run = runProgram(program, slip, dir.path());
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.standardOutput, "");
            // Checks a prefix: rfind from position 0 returns 0 only when standard error starts
            // with "vok: ".
            EXPECT_EQ(run.standardError.rfind("vok: ", 0), 0u) << run.standardError;
            // Passes only when the first newline is the last character, that is, exactly one line
            // ending in '\n'. An empty standard error would also pass here, since npos equals
            // size()-1 for size 0, but the prefix check above catches that case.
            EXPECT_EQ(run.standardError.find('\n'), run.standardError.size() - 1)
                << run.standardError;
            EXPECT_NE(run.standardError.find("; see vok --help\n"), std::string::npos)
                << run.standardError;
            // Nothing may be written: no output file named "--csv" or "out.txt" appears beside
            // probe.s1p.
            EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"probe.s1p"});
        }
    }
}

// -h and -V as --help and --version; "--" lets a file's name start with "-".
TEST(CommandLineProgram, ShortHelpAndVersionAndNamesAfterTheEndOfOptions) {
    // The short forms must match the long ones exactly, output included, and both must exit with
    // 0.
    for (const char* program : {VOK_PROGRAM, VOK_PANEL_PROGRAM}) {
        SCOPED_TRACE(program);
        const ProgramRun help = runProgram(program, {"-h"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.standardOutput, runProgram(program, {"--help"}).standardOutput);
        EXPECT_EQ(help.standardOutput.rfind("Usage: vok", 0), 0u);
        const ProgramRun version = runProgram(program, {"-V"});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.standardOutput, runProgram(program, {"--version"}).standardOutput);
        EXPECT_EQ(version.standardOutput.rfind("vok ", 0), 0u);
    }

    TempDir dir;
    MeasurementPlan plan;
    plan.points = 5;
    // Both files come from the same plan, so converting "-probe.s1p" after "--" must give the same
    // text as converting "probe.s1p" without it.
    ASSERT_TRUE(writeMeasurementFile(dir.file("-probe.s1p"), plan));
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    ProgramRun run = runProgram(VOK_PROGRAM, {"--", "-probe.s1p", "-out.txt"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    run = runProgram(VOK_PROGRAM, {"probe.s1p", "out.txt"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(readFileText(dir.file("-out.txt")), readFileText(dir.file("out.txt")));
    // The results hold one entry per measured point: 5, from plan.points.
    EXPECT_EQ(parseResultsText(readFileText(dir.file("-out.txt"))).size(), 5u);
    // With --csv and no output name, the CSV appears on standard output, starting with its header;
    // "--" still lets the single name start with "-".
    run = runProgram(VOK_PROGRAM, {"--csv", "--", "-probe.s1p"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput.rfind("frequency_mhz,", 0), 0u);
}

}  // namespace
