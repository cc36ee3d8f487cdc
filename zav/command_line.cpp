// Reading zav's command line.
#include "zav/command_line.h"

#include <string_view>
#include <vector>

#include "common/printable_name.h"
#include "input/dimensions_line.h"

namespace zav {

namespace {

ZavCommand only(ZavMode mode) {
    ZavCommand command;
    command.mode = mode;
    return command;
}

ZavCommand mistake(std::string line, int exitCode) {
    ZavCommand command;
    command.mode = ZavMode::Mistake;
    command.mistake = std::move(line);
    command.exitCode = exitCode;
    return command;
}

constexpr char necUsage[] = "usage: zav --nec JOB [--ground 0|2] [OUT.nec]";

// The dimensions begin with a number, signed or not, as vok reads it ("-0"
// is a zero): what does not was most likely meant as the job file
// ("zav --dimensions site.zav").
bool looksLikeDimensions(std::string_view text) {
    // Skips leading blanks and one sign, then wants a digit or a point: "  -0.5 20" passes at '0',
    // while "site.zav" fails at 's'. An empty or all-blank text, or a lone "-", fails because no
    // character is left to test.
    std::size_t first = text.find_first_not_of(' ');
    if (first != std::string_view::npos && (text[first] == '-' || text[first] == '+')) ++first;
    return first < text.size() &&
           ((text[first] >= '0' && text[first] <= '9') || text[first] == '.');
}

}  // namespace

ZavCommand readCommandLine(int argc, const char* const* argv) {
    // The first pass answers help and version before any other argument is judged, so "zav --bogus
    // --help" shows the usage. It stops at "--", so "zav -- --help" takes --help as a name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "-h" || argument == "--help") return only(ZavMode::Usage);
        if (argument == "-V" || argument == "--version") return only(ZavMode::Version);
    }

    ZavCommand command;
    bool csv = false;
    int picture = 0;  // picture forms given
    bool nec = false;
    const char* ground = nullptr;
    bool optionsEnded = false;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-", any argument without a leading '-', and everything after "--" are all kept
        // as names. Their order later decides job file and output.
        if (optionsEnded || argument == "-" || argument.substr(0, 1) != "-") {
            names.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--csv") {
            csv = true;
        } else if (std::string error;
                   const int taken = readJobPictureOption(argc, argv, i, command.picture, error)) {
            if (taken < 0) return mistake(error, 1);
            picture += isJobPictureOption(argument) ? 1 : 0;
        } else if (argument == "--nec") {
            nec = true;
        } else if (argument == "--ground") {
            // The value is only stored here. It is checked after the loop, and only when --nec is
            // given.
            if (i + 1 >= argc)
                return mistake(std::string("--ground needs a value; ") + necUsage, 1);
            ground = argv[++i];
        } else if (argument == "--dimensions" || argument.substr(0, 13) == "--dimensions=") {
            // "--dimensions" has 12 characters, so a longer argument is the "--dimensions=TEXT"
            // form, and substr(13) is the text behind '='. A bare "--dimensions" at the end leaves
            // the text as it was.
            if (argument.size() > 12)
                command.dimensions = argument.substr(13);
            else if (i + 1 < argc)
                command.dimensions = argv[++i];
            if (!looksLikeDimensions(command.dimensions))
                return mistake(
                    "--dimensions takes the probe's dimensions, such as \"300 20 80 10 2 0 0 0 "
                    "mm d\" (zav --help tells more)",
                    2);
            // Read as every vok run will read it, so that a slip is said
            // once, before any run, and not once per measurement.
            ProbeGeometry probe;
            // The geometry read here is thrown away. Only the check of the text matters.
            if (std::string problem; !readDimensionsText(command.dimensions, probe, problem))
                return mistake(problem + " (zav --help tells more)", 2);
        } else {
            return mistake(
                "unknown option '" + printableName(argument) + "' (zav --help lists them)", 2);
        }
    }

    // The bools add as 0 or 1, and `picture` counts forms, so "--png a --svg b" also reaches 2 and
    // is refused.
    if (csv + picture + nec > 1)
        return mistake("--csv, --png, --svg, --pdf and --nec do not go together (zav --help)", 2);
    const JobPictureOptions& given = command.picture;
    // --style, --size and a scale option without a picture form are refused. The message names the
    // first of them found.
    if (picture == 0 && (!given.style.empty() || !given.size.empty() || !given.scaleGiven.empty()))
        return mistake(std::string(!given.style.empty()  ? "--style"
                                   : !given.size.empty() ? "--size"
                                                         : given.scaleGiven) +
                           " goes with --png, --svg or --pdf (zav --help)",
                       2);
    if (ground != nullptr && !nec) return mistake("--ground goes with --nec (zav --help)", 2);
    // The form is chosen in the order --csv, picture, --nec. With none of them the mode stays
    // Table.
    if (csv) {
        if (names.size() != 1) return mistake("--csv takes one job file", 1);
        command.mode = ZavMode::Csv;
    } else if (picture) {
        // A picture needs exactly the job file and the output file, the second name.
        if (names.size() != 2) return mistake(jobPictureUsage, 1);
        if (std::string error; !finishJobPictureOptions(command.picture, error))
            return mistake(error, 1);
        command.mode = ZavMode::Picture;
        command.picturePath = names[1];
    } else if (nec) {
        // --nec takes the job file and at most one output file. Without one, the cards go to
        // standard output.
        if (names.empty()) return mistake(necUsage, 1);
        if (names.size() > 2)
            return mistake("unexpected argument '" + printableName(names[2]) + "'; " + necUsage, 1);
        // Without --ground, necGround keeps its default, Sommerfeld-Norton.
        if (ground != nullptr && !readNecGround(ground, command.necGround))
            return mistake(
                "--ground takes 2 (Sommerfeld-Norton) or 0 (reflection coefficients), not '" +
                    printableName(ground) + "'",
                1);
        command.mode = ZavMode::Nec;
        if (names.size() == 2) command.necOutputPath = names[1];
    }
    // Set for every form. An empty path leaves Table showing its help screen.
    if (!names.empty()) command.jobPath = names[0];
    return command;
}

}  // namespace zav
