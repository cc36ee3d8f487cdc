// zav's command line: its forms, the options anywhere, "--", and the slips
// that end it with one line.
#include "zav/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zav;

namespace {

// "zav" is prepended as argv[0] so the cases list only the arguments. The vector's data stays
// alive for the whole call.
ZavCommand read(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "zav");
    return readCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// Options may come before or after the job. After "--" every word is a path even if it starts with
// "-", and a lone "-" is itself a job name. --help/-h and --version/-V win over any other word,
// even an unknown option or another mode. Fields the command line does not give stay empty.
TEST(CommandLine, FormsAndOptionsAnywhere) {
    struct Case {
        std::vector<const char*> arguments;
        ZavMode mode;
        const char* job;
        const char* picture;
        const char* dimensions;
    };
    // The dimensions text is kept word for word, including "mm" and "d". "0.5 1 2 0.1 3" shows
    // that five numbers are accepted.
    const char* const probe = "300 20 80 10 2 0 0 0 mm d";
    const Case cases[] = {
        {{}, ZavMode::Table, "", "", ""},
        {{"site.zav"}, ZavMode::Table, "site.zav", "", ""},
        {{"-"}, ZavMode::Table, "-", "", ""},
        {{"--", "-site.zav"}, ZavMode::Table, "-site.zav", "", ""},
        {{"--", "--help"}, ZavMode::Table, "--help", "", ""},
        {{"--dimensions", probe, "site.zav"}, ZavMode::Table, "site.zav", "", probe},
        {{"site.zav", "--dimensions=0.5 1 2 0.1 3"},
         ZavMode::Table,
         "site.zav",
         "",
         "0.5 1 2 0.1 3"},
        {{"--csv", "site.zav"}, ZavMode::Csv, "site.zav", "", ""},
        {{"site.zav", "--csv", "--dimensions", probe}, ZavMode::Csv, "site.zav", "", probe},
        // A signed number is a number, as vok reads it: -0 is a zero.
        {{"--dimensions", "-0 20 80 10 2 0 0 0 mm d", "site.zav"},
         ZavMode::Table,
         "site.zav",
         "",
         "-0 20 80 10 2 0 0 0 mm d"},
        {{"--dimensions=+.3 20 80 10 2", "site.zav"},
         ZavMode::Table,
         "site.zav",
         "",
         "+.3 20 80 10 2"},
        {{"--png", "site.zav", "site.png"}, ZavMode::Picture, "site.zav", "site.png", ""},
        {{"--png", "--", "-a.zav", "-a.png"}, ZavMode::Picture, "-a.zav", "-a.png", ""},
        {{"-h"}, ZavMode::Usage, "", "", ""},
        {{"site.zav", "--help"}, ZavMode::Usage, "", "", ""},
        {{"-x", "--help"}, ZavMode::Usage, "", "", ""},
        {{"-V"}, ZavMode::Version, "", "", ""},
        {{"--csv", "--version"}, ZavMode::Version, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string line;
        // The arguments are joined with spaces so a failure names the command line it came from.
        for (const char* argument : c.arguments) line += std::string(argument) + " ";
        SCOPED_TRACE(line);
        const ZavCommand command = read(c.arguments);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.jobPath, c.job);
        EXPECT_EQ(command.picturePath, c.picture);
        EXPECT_EQ(command.dimensions, c.dimensions);
    }
}

// Without an output file the path stays empty, and the ground defaults to Sommerfeld-Norton.
// "--ground 0" chooses reflection coefficients, even when it comes before --nec.
TEST(CommandLine, NecCardsWithTheirGroundAndOutput) {
    ZavCommand command = read({"--nec", "site.zav"});
    EXPECT_EQ(command.mode, ZavMode::Nec);
    EXPECT_EQ(command.jobPath, "site.zav");
    EXPECT_EQ(command.necOutputPath, "");
    EXPECT_EQ(command.necGround, NecGround::SommerfeldNorton);
    command =
        read({"--ground", "0", "--nec", "site.zav", "site.nec", "--dimensions", "1 2 3 0.1 4"});
    EXPECT_EQ(command.mode, ZavMode::Nec);
    EXPECT_EQ(command.necOutputPath, "site.nec");
    EXPECT_EQ(command.necGround, NecGround::ReflectionCoefficient);
    EXPECT_EQ(command.dimensions, "1 2 3 0.1 4");
}

// Unknown options, bad --dimensions, clashing modes and --ground without --nec end with code 2. A
// wrong number of files for a mode or a bad --ground value ends with code 1. The escape byte in an
// unknown option is echoed as the text \x1b, not raw.
TEST(CommandLine, SlipsEndWithOneLineAndAnExitCode) {
    struct Case {
        std::vector<const char*> arguments;
        const char* line;
        int exitCode;
    };
    const char* const noDimensions =
        "--dimensions takes the probe's dimensions, such as \"300 20 80 10 2 0 0 0 mm d\" (zav "
        "--help tells more)";
    // "--dimensions" followed by nothing, by an empty "=", by a file name or by a word starting
    // with "-" that is not a number all give the same line. A text with too few numbers instead
    // reports how many it found: two in "300 20 mm".
    const Case cases[] = {
        {{"-x"}, "unknown option '-x' (zav --help lists them)", 2},
        {{"site.zav", "-v"}, "unknown option '-v' (zav --help lists them)", 2},
        {{"--cvs", "site.zav"}, "unknown option '--cvs' (zav --help lists them)", 2},
        {{"-\x1b[2J"}, "unknown option '-\\x1b[2J' (zav --help lists them)", 2},
        {{"--dimensions"}, noDimensions, 2},
        {{"--dimensions", "site.zav"}, noDimensions, 2},
        {{"--dimensions=", "site.zav"}, noDimensions, 2},
        {{"--dimensions", "-site.zav"}, noDimensions, 2},
        {{"--dimensions", "300 20 mm", "site.zav"},
         "2 numbers where 5 to 8 belong; --dimensions takes \"BURIED EXPOSED SPACING DIAMETER "
         "WIRE [CAPACITANCE GAIN PHASE] [mm] [d|s]\" (zav --help tells more)",
         2},
        {{"--csv", "--png", "a.zav", "a.png"},
         "--csv, --png, --svg, --pdf and --nec do not go together (zav --help)",
         2},
        {{"--nec", "--csv", "a.zav"},
         "--csv, --png, --svg, --pdf and --nec do not go together (zav --help)",
         2},
        {{"a.zav", "--ground", "0"}, "--ground goes with --nec (zav --help)", 2},
        {{"--nec"}, "usage: zav --nec JOB [--ground 0|2] [OUT.nec]", 1},
        {{"--nec", "a.zav", "--ground"},
         "--ground needs a value; usage: zav --nec JOB [--ground 0|2] [OUT.nec]",
         1},
        {{"--nec", "a.zav", "--ground", "1"},
         "--ground takes 2 (Sommerfeld-Norton) or 0 (reflection coefficients), not '1'",
         1},
        {{"--nec", "a.zav", "a.nec", "b.nec"},
         "unexpected argument 'b.nec'; usage: zav --nec JOB [--ground 0|2] [OUT.nec]",
         1},
        {{"--nec", "a.zav", "--at", "7"}, "unknown option '--at' (zav --help lists them)", 2},
        {{"--csv"}, "--csv takes one job file", 1},
        {{"--csv", "a.zav", "b.zav"}, "--csv takes one job file", 1},
        {{"--png", "a.zav"}, jobPictureUsage, 1},
    };
    // Every slip leaves Mistake mode, exactly the one expected line in mistake, and its exit code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ZavCommand command = read(c.arguments);
        EXPECT_EQ(command.mode, ZavMode::Mistake);
        EXPECT_EQ(command.mistake, c.line);
        EXPECT_EQ(command.exitCode, c.exitCode);
    }
}

}  // namespace
