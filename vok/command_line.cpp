/*
 * Reads vok's arguments into a VokCommand and turns help, version and mistakes into an exit code.
 * readVokCommand makes two passes over argv. The first pass only looks for help or version. The
 * second pass sorts the arguments into file names and options. A form-choosing option takes effect
 * at once. Settings are collected and applied only once the form is fixed, either by that option
 * or by the count of names matched against formTable. Each collected option is then checked
 * against the form's bit in its FormSet. The finish steps run last, in a fixed order: picture,
 * sweep, record.
 */
#include "vok/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/printable_name.h"
#include "common/usage_text.h"
#include "input/dimensions_line.h"
#include "input/instrument_shell.h"
#include "platform/regular_file.h"
#include "platform/standard_output.h"
#include "vok/nec_export.h"
#include "vok/picture_export.h"

namespace vok {

namespace {

using FormSet = unsigned;

// Each form owns the bit at its enumerator's value, so a FormSet is a bitmask; the enumerator must
// stay below the bit width of unsigned or the shift is undefined.
constexpr FormSet formBit(VokForm form) {
    return 1u << static_cast<unsigned>(form);
}
// All bits set, so an entry with everyForm passes the form check whatever form is chosen.
constexpr FormSet everyForm = ~0u;
constexpr FormSet pictureForms =
    formBit(VokForm::Png) | formBit(VokForm::Svg) | formBit(VokForm::Pdf);
// The forms that load and fit a measurement; together with sweepForm they are the forms that
// accept --dimensions.
constexpr FormSet conversionForms =
    formBit(VokForm::Convert) | formBit(VokForm::Csv) | pictureForms | formBit(VokForm::Nec);
constexpr FormSet sweepForm = formBit(VokForm::Sweep);

// The forms: how many names each takes, an option it cannot do without, and
// its usage line. A form that an option chooses is named by that option's
// entry below; the others are told apart by their count of names, the first
// that fits.
struct FormEntry {
    VokForm form;
    // True when the form is reached only through the optionTable entry whose `chosen` names it;
    // the count-of-names fallback skips such entries.
    bool chosenByOption;
    int fewestNames, mostNames;  // mostNames -1: any number
    const char* usage;
    const char* requiredOption = nullptr;  // and what to say when it is missing
    const char* whenMissing = nullptr;
};
// Order matters for the fallback, which takes the first entry not chosen by an option whose range
// fits. Convert (exactly 2 names) stands before Panel (any count), so "vok a b" converts, while 0,
// 1 or 3 names open the panel.
constexpr FormEntry formTable[] = {
    {VokForm::Csv, true, 1, 2, "vok --csv MEASUREMENT [OUT.csv]"},
    {VokForm::Png, true, 2, 2,
     "vok --png MEASUREMENT OUT.png [--plot N] [--size WxH] [--style window|report] "
     "[--log|--linear]"},
    {VokForm::Svg, true, 2, 2,
     "vok --svg MEASUREMENT OUT.svg [--plot N] [--size WxH] [--log|--linear]"},
    {VokForm::Pdf, true, 2, 2,
     "vok --pdf MEASUREMENT OUT.pdf [--plot N] [--size WxH] [--log|--linear]"},
    {VokForm::Nec, true, 1, 2, "vok --nec MEASUREMENT --at F[,F...] [--ground 0|2] [OUT.nec]",
     "--at", "--nec needs the frequencies of the cards, such as --at 7,14"},
    {VokForm::Sweep, true, 1, 2,
     "vok --sweep DEVICE [--start F] [--stop F] [--points N] [--timeout S] [--uncalibrated] "
     "[--record FILE] MEASUREMENT [RESULTS]"},
    {VokForm::Convert, false, 2, 2, "vok MEASUREMENT RESULTS [--unfit FILE]"},
    {VokForm::Panel, false, 0, -1, "vok [MEASUREMENT]"},
};

// A form absent from the table gets the first entry's usage and counts.
const FormEntry& formEntry(VokForm form) {
    for (const FormEntry& entry : formTable)
        if (entry.form == form) return entry;
    return formTable[0];
}

// Base 10 with no leading '+' or spaces. The whole text must be read: "12x", "" and out-of-range
// numbers give false. For "12x", `value` has already been set to 12 when false comes back.
bool readWholeNumber(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && stop != text.data();
}

// Parses into a local, so command.probe stays unset when readDimensionsText rejects the text and
// fills `error`.
bool takeDimensions(VokCommand& command, std::string_view value, std::string& error) {
    ProbeGeometry probe;
    if (!readDimensionsText(value, probe, error)) return false;
    command.probe = probe;
    return true;
}

// "-1" reads as a number but fails the check against 0.
bool takePlot(VokCommand& command, std::string_view value, std::string& error) {
    if (readWholeNumber(value, command.plotIndex) && command.plotIndex >= 0) return true;
    error = "--plot takes a plot number from 0 up, not '" + printableName(value) + "'";
    return false;
}

bool takeStyle(VokCommand& command, std::string_view value, std::string& error) {
    if (value == "window" || value == "report") {
        command.pictureStyle = value == "window" ? PictureStyle::Window : PictureStyle::Report;
        return true;
    }
    error = "--style takes window or report, not '" + printableName(value) + "'";
    return false;
}

// The later of --log and --linear wins here; finishPicture still rejects either one for window
// pictures.
bool takeLogarithmic(VokCommand& command, std::string_view, std::string&) {
    command.frequencyScale = FrequencyScale::Logarithmic;
    return true;
}

bool takeLinear(VokCommand& command, std::string_view, std::string&) {
    command.frequencyScale = FrequencyScale::Linear;
    return true;
}

// --at may be given more than once; each adds its frequencies.
bool takeFrequencies(VokCommand& command, std::string_view value, std::string& error) {
    // The message is written here, not by readFrequencyList.
    if (readFrequencyList(value, command.necFrequencies)) return true;
    error = "--at takes frequencies in MHz above 0, separated by commas (7,14.15), not '" +
            printableName(value) + "'";
    return false;
}

bool takeUnfit(VokCommand& command, std::string_view value, std::string& error) {
    // Catches "--unfit=" as well as an empty next argument.
    if (value.empty()) {
        error = "--unfit needs a file name";
        return false;
    }
    command.unfitPath = std::string(value);
    return true;
}

bool takeGround(VokCommand& command, std::string_view value, std::string& error) {
    // readNecGround decides which texts are accepted; the message names 2 and 0.
    if (readNecGround(value, command.necGround)) return true;
    error = "--ground takes 2 (Sommerfeld-Norton) or 0 (reflection coefficients), not '" +
            printableName(value) + "'";
    return false;
}

// A device's path never starts with "-": such a word is an option that
// stands where DEVICE belongs.
bool takeDevice(VokCommand& command, std::string_view value, std::string& error) {
    // The value is taken from the next argument whatever it looks like, so "--sweep --start 1M"
    // would make "--start" the device; this check turns that into a usage message instead.
    if (value.empty() || value[0] == '-') {
        error = "--sweep needs a DEVICE: a serial port such as /dev/ttyACM0, or auto";
        return false;
    }
    command.sweep.device = std::string(value);
    return true;
}

// Shared by --start and --stop; `option` is used only to name the option in the message.
bool takeHertz(std::string_view option, std::string_view value, std::uint32_t& hertz,
               std::string& error) {
    if (parseHertz(value, hertz)) return true;
    error = std::string(option) +
            " takes hertz such as 500k, 1M, 2.5M or 1.2G (a whole number of hertz up to "
            "4294967295), not '" +
            printableName(value) + "'";
    return false;
}

bool takeStart(VokCommand& command, std::string_view value, std::string& error) {
    return takeHertz("--start", value, command.sweep.request.start, error);
}

bool takeStop(VokCommand& command, std::string_view value, std::string& error) {
    return takeHertz("--stop", value, command.sweep.request.stop, error);
}

bool takePoints(VokCommand& command, std::string_view value, std::string& error) {
    // "1" is rejected and "2" is accepted; "2.5" fails because the whole text must be read.
    if (readWholeNumber(value, command.sweep.request.points) && command.sweep.request.points >= 2)
        return true;
    error = "--points takes a whole number of 2 or more, not '" + printableName(value) + "'";
    return false;
}

bool takeTimeout(VokCommand& command, std::string_view value, std::string& error) {
    double& seconds = command.sweep.request.timeoutSeconds;
    const char* end = value.data() + value.size();
    // The fixed format takes no exponent, so "1e3" stops at 'e' and fails the end check. "0" fails
    // the lower bound, "86400" passes and "86400.5" fails.
    const auto read = std::from_chars(value.data(), end, seconds, std::chars_format::fixed);
    if (read.ec == std::errc() && read.ptr == end && seconds > 0 && seconds <= 86400) return true;
    error = "--timeout takes seconds (above 0, at most 86400), not '" + printableName(value) + "'";
    return false;
}

bool takeUncalibrated(VokCommand& command, std::string_view, std::string&) {
    command.sweep.request.uncalibrated = true;
    return true;
}

bool takeRecord(VokCommand& command, std::string_view value, std::string& error) {
    // An empty name is rejected here; a name that clashes with the measurement or the results is
    // caught later by checkRecord.
    if (value.empty()) {
        error = "--record needs a file name";
        return false;
    }
    command.sweep.recordPath = std::string(value);
    return true;
}

// Help and Version are acted on in the first pass of readVokCommand; ChoosesForm and Setting are
// acted on in the second.
enum class OptionRole : std::uint8_t {
    Help,         // answered before anything else
    Version,      // answered before anything else
    ChoosesForm,  // stands before the first name and chooses `chosen` (a value: `take`)
    Setting,      // sets a value of the command through `take` (none: read once all are)
};

// The options. `forms` are the forms an option belongs to; a value comes
// either as the next argument or behind "=" (--plot=2).
struct OptionEntry {
    const char* name;
    const char* shortName;  // nullptr: none
    const char* valueName;  // nullptr: the option takes no value
    OptionRole role;
    // Checked only for options collected as settings; form-choosing entries never reach that
    // check.
    FormSet forms;
    VokForm chosen;  // ChoosesForm only
    // May be null: --size is read by finishPicture, and form options other than --sweep take no
    // value.
    bool (*take)(VokCommand& command, std::string_view value, std::string& error);
};
// Only --sweep, among the form-choosing options, takes a value; it is its DEVICE.
constexpr OptionEntry optionTable[] = {
    {"--help", "-h", nullptr, OptionRole::Help, everyForm, VokForm::Panel, nullptr},
    {"--version", "-V", nullptr, OptionRole::Version, everyForm, VokForm::Panel, nullptr},
    {"--csv", nullptr, nullptr, OptionRole::ChoosesForm, everyForm, VokForm::Csv, nullptr},
    {"--png", nullptr, nullptr, OptionRole::ChoosesForm, everyForm, VokForm::Png, nullptr},
    {"--svg", nullptr, nullptr, OptionRole::ChoosesForm, everyForm, VokForm::Svg, nullptr},
    {"--pdf", nullptr, nullptr, OptionRole::ChoosesForm, everyForm, VokForm::Pdf, nullptr},
    {"--nec", nullptr, nullptr, OptionRole::ChoosesForm, everyForm, VokForm::Nec, nullptr},
    {"--sweep", nullptr, "DEVICE", OptionRole::ChoosesForm, everyForm, VokForm::Sweep, takeDevice},
    {"--dimensions", nullptr, "TEXT", OptionRole::Setting, conversionForms | sweepForm,
     VokForm::Panel, takeDimensions},
    {"--plot", nullptr, "N", OptionRole::Setting, pictureForms, VokForm::Panel, takePlot},
    {"--size", nullptr, "WxH", OptionRole::Setting, pictureForms, VokForm::Panel, nullptr},
    {"--style", nullptr, "window|report", OptionRole::Setting, pictureForms, VokForm::Panel,
     takeStyle},
    {"--log", nullptr, nullptr, OptionRole::Setting, pictureForms, VokForm::Panel, takeLogarithmic},
    {"--linear", nullptr, nullptr, OptionRole::Setting, pictureForms, VokForm::Panel, takeLinear},
    {"--at", nullptr, "F[,F...]", OptionRole::Setting, formBit(VokForm::Nec), VokForm::Panel,
     takeFrequencies},
    {"--ground", nullptr, "0|2", OptionRole::Setting, formBit(VokForm::Nec), VokForm::Panel,
     takeGround},
    {"--unfit", nullptr, "FILE", OptionRole::Setting, formBit(VokForm::Convert), VokForm::Panel,
     takeUnfit},
    {"--start", nullptr, "F", OptionRole::Setting, sweepForm, VokForm::Panel, takeStart},
    {"--stop", nullptr, "F", OptionRole::Setting, sweepForm, VokForm::Panel, takeStop},
    {"--points", nullptr, "N", OptionRole::Setting, sweepForm, VokForm::Panel, takePoints},
    {"--timeout", nullptr, "S", OptionRole::Setting, sweepForm, VokForm::Panel, takeTimeout},
    {"--uncalibrated", nullptr, nullptr, OptionRole::Setting, sweepForm, VokForm::Panel,
     takeUncalibrated},
    {"--record", nullptr, "FILE", OptionRole::Setting, sweepForm, VokForm::Panel, takeRecord},
};

// Exact, case-sensitive match against the long or short name; only --help and --version have short
// names.
const OptionEntry* findOption(std::string_view name) {
    for (const OptionEntry& entry : optionTable) {
        if (name == entry.name || (entry.shortName != nullptr && name == entry.shortName))
            return &entry;
    }
    return nullptr;
}

// An argument that names an option rather than a file.
bool isOptionWord(std::string_view argument) {
    // A lone "-" counts as a name, so "vok --csv m.s1p -" gets "-" as its second name and writes
    // to standard output.
    return argument.size() > 1 && argument[0] == '-';
}

// An option met on the command line, taken once the form is known.
struct GivenOption {
    const OptionEntry* entry;
    // A view into argv (the whole next argument, or the part after '='); it lives as long as argv
    // does.
    std::string_view value;
};

CommandLineRead mistake(std::string& error, const std::string& text) {
    error = text;
    return CommandLineRead::Mistake;
}

// A picture's --size counts pixels of a window, or pixels (PNG) or points of a
// report figure, and --log or --linear is for report figures only: they are
// read once the style is known, wherever --style stands.
bool finishPicture(VokCommand& command, const std::vector<GivenOption>& given, std::string& error) {
    // Forms that are not pictures have nothing to finish here.
    if ((pictureForms & formBit(command.form)) == 0) return true;
    const ReportFormat format = command.form == VokForm::Svg   ? ReportFormat::Svg
                                : command.form == VokForm::Pdf ? ReportFormat::Pdf
                                                               : ReportFormat::Png;
    std::optional<std::string_view> size;
    const char* scaleOption = nullptr;
    // Later copies overwrite earlier ones, so the last --size and the last of --log/--linear are
    // the ones used.
    for (const GivenOption& option : given) {
        const std::string_view name = option.entry->name;
        if (name == "--size") size = option.value;
        if (name == "--log" || name == "--linear") scaleOption = option.entry->name;
    }
    // SVG and PDF are for documents: they hold report figures only.
    if (format != ReportFormat::Png) {
        // Only an explicit --style window is an error for SVG or PDF; any other window style is
        // turned into Report without a message.
        if (command.pictureStyle == PictureStyle::Window &&
            std::any_of(given.begin(), given.end(), [](const GivenOption& option) {
                return std::string_view(option.entry->name) == "--style";
            })) {
            error = std::string(format == ReportFormat::Svg ? "--svg" : "--pdf") +
                    " draws report pictures only; --style window is for --png";
            return false;
        }
        command.pictureStyle = PictureStyle::Report;
    }
    // Report sizes depend on the format (pixels for PNG, points otherwise); with no --size, the
    // format's default fills both fields.
    if (command.pictureStyle == PictureStyle::Report) {
        if (!size) {
            defaultReportSize(format, command.reportWidth, command.reportHeight);
            return true;
        }
        return readReportSize(*size, format, command.reportWidth, command.reportHeight, error);
    }
    if (scaleOption != nullptr) {
        error = std::string(scaleOption) +
                " is for report pictures (--style report, --svg, --pdf); the window's frequency "
                "axis is linear";
        return false;
    }
    if (!size) return true;
    // A result of 0 means the size is not one the window supports; the message lists the accepted
    // ones.
    command.screenMode = screenModeForSize(std::string(*size));
    if (command.screenMode != 0) return true;
    error =
        "--size takes 512x384, 640x480, 800x600 or 1024x768, not '" + printableName(*size) + "'";
    return false;
}

// A sweep's names are the file it is saved in and the results it is converted
// into; the probe typed here is for that conversion, which the panel has not.
bool finishSweep(VokCommand& command, std::string& error) {
    if (command.form != VokForm::Sweep) return true;
    SweepSettings& sweep = command.sweep;
    // names[0] exists because the count check has already required at least one name for Sweep.
    sweep.measurement = command.names[0];
    sweep.results = command.names.size() > 1 ? command.names[1] : std::string();
    // Catches an empty argument such as '' given as MEASUREMENT; it still counts as a name.
    if (sweep.measurement.empty()) {
        error = "--sweep needs a MEASUREMENT file to save the sweep in";
        return false;
    }
    // The comparison runs only when both are non-zero; --start 7M --stop 7M is rejected because
    // equal also fails.
    if (sweep.request.start != 0 && sweep.request.stop != 0 &&
        sweep.request.start >= sweep.request.stop) {
        error = "--start must lie below --stop";
        return false;
    }
    // Only this direction is refused: a numbered measurement with unnumbered results passes.
    if (isNumberedName(sweep.results) && !isNumberedName(sweep.measurement)) {
        error = "the # of RESULTS takes the number of MEASUREMENT, whose name has no #";
        return false;
    }
    // With no RESULTS the sweep goes to the panel (runsInPanelProgram), so a typed probe would
    // have no use.
    if (command.probe && sweep.results.empty()) {
        error = "--dimensions is for a sweep converted into RESULTS; the panel has the probe";
        return false;
    }
    return true;
}

// The record of a sweep's bytes is a file of its own: naming the measurement
// or the results would write the one over the other.
bool checkRecord(const VokCommand& command, std::string& error) {
    if (command.form != VokForm::Sweep || command.sweep.recordPath.empty()) return true;
    const SweepSettings& sweep = command.sweep;
    const auto names = [&sweep](const std::string& path) {
        // Matches by identical text or by sameFile; an empty path never matches, so with no
        // RESULTS only the measurement is compared.
        return !path.empty() && (sweep.recordPath == path || sameFile(sweep.recordPath, path));
    };
    if (names(sweep.measurement)) {
        error = "--record names '" + printableName(sweep.recordPath) +
                "', the file the sweep is saved in";
        return false;
    }
    if (names(sweep.results)) {
        error = "--record names '" + printableName(sweep.recordPath) +
                "', the file the results are written to";
        return false;
    }
    return true;
}

}  // namespace

CommandLineRead readVokCommand(int argc, const char* const* argv, VokCommand& command,
                               std::string& error) {
    // Resetting first means nothing from an earlier call or a caller's defaults remains.
    command = VokCommand{};
    // Help and version are answered wherever they stand before "--", even
    // beside a mistake.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (const OptionEntry* entry = findOption(argument)) {
            if (entry->role == OptionRole::Help) return CommandLineRead::Help;
            if (entry->role == OptionRole::Version) return CommandLineRead::Version;
        }
    }

    const OptionEntry* formOption = nullptr;
    std::vector<GivenOption> given;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // After "--" every argument is a name, even one that starts with '-'.
        if (optionsEnded || !isOptionWord(argument)) {
            command.names.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = argument;
        std::optional<std::string_view> attached;
        // Only words that start with "--" are split at '='; "-h=1" is looked up whole and reported
        // as unknown.
        if (const std::size_t equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            attached = argument.substr(equals + 1);
        }
        const OptionEntry* entry = findOption(name);
        if (entry == nullptr) return mistake(error, "unknown option '" + printableName(name) + "'");
        std::string_view value;
        if (entry->valueName == nullptr) {
            if (attached) return mistake(error, std::string(entry->name) + " takes no value");
        } else if (attached) {
            value = *attached;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return mistake(error,
                           std::string(entry->name) + " needs a value (" + entry->valueName + ")");
        }
        // The device is read before the other checks, so a bad DEVICE is reported ahead of "stands
        // twice" or of a name that already stands before the option.
        if (entry->role == OptionRole::ChoosesForm) {
            if (entry->take != nullptr && !entry->take(command, value, error))
                return CommandLineRead::Mistake;
            if (formOption != nullptr) {
                return mistake(error, formOption == entry
                                          ? std::string(entry->name) + " stands twice"
                                          : std::string(formOption->name) + " and " + entry->name +
                                                " cannot be combined");
            }
            if (!command.names.empty()) {
                return mistake(error, std::string(entry->name) + " comes before the file names (" +
                                          formEntry(entry->chosen).usage + ")");
            }
            formOption = entry;
            command.form = entry->chosen;
            continue;
        }
        // Settings wait until the form is known, since both their validity and their meaning
        // depend on it.
        given.push_back({entry, value});
    }

    const int names = static_cast<int>(command.names.size());
    // With no form option, the first form not chosen by an option whose name count fits is used.
    if (formOption == nullptr) {
        for (const FormEntry& form : formTable) {
            if (form.chosenByOption || names < form.fewestNames ||
                (form.mostNames >= 0 && names > form.mostNames))
                continue;
            command.form = form.form;
            break;
        }
    }
    const FormEntry& form = formEntry(command.form);
    // Counts are checked again for every form, including chosen ones: "vok --png m.s1p" reports
    // the --png usage line.
    if (names < form.fewestNames || (form.mostNames >= 0 && names > form.mostNames))
        return mistake(error, std::string("usage: ") + form.usage);
    bool requiredGiven = form.requiredOption == nullptr;
    // Applied in command-line order, so a later copy of an option overwrites an earlier one (--at
    // appends instead).
    for (const GivenOption& option : given) {
        if ((option.entry->forms & formBit(command.form)) == 0) {
            return mistake(
                error, std::string(option.entry->name) + " is no option of '" + form.usage + "'");
        }
        if (option.entry->take != nullptr && !option.entry->take(command, option.value, error))
            return CommandLineRead::Mistake;
        requiredGiven =
            requiredGiven || std::string_view(option.entry->name) == form.requiredOption;
    }
    // Only Nec names a required option, and only there is whenMissing set.
    if (!requiredGiven) return mistake(error, form.whenMissing);
    // checkRecord compares paths that finishSweep fills in, so it must run after it.
    if (!finishPicture(command, given, error) || !finishSweep(command, error) ||
        !checkRecord(command, error))
        return CommandLineRead::Mistake;
    return CommandLineRead::Run;
}

bool runsInPanelProgram(const VokCommand& command) {
    // Report pictures go to the panel program along with the panel itself and sweeps with no
    // RESULTS; window pictures and conversions do not.
    return command.form == VokForm::Panel || drawsReport(command) ||
           (command.form == VokForm::Sweep && command.sweep.results.empty());
}

bool drawsReport(const VokCommand& command) {
    // Meaningful after finishPicture, which makes every SVG and PDF a report.
    return (pictureForms & formBit(command.form)) != 0 &&
           command.pictureStyle == PictureStyle::Report;
}

// nullopt means the command should run; otherwise the value is the exit code: 0 after help or
// version, 2 after a mistake.
std::optional<int> answerCommandLine(int argc, const char* const* argv, VokCommand& command) {
    std::string error;
    switch (readVokCommand(argc, argv, command, error)) {
        case CommandLineRead::Run:
            return std::nullopt;
        // A failed write is kept for finishStandardOutput, which says so.
        case CommandLineRead::Help:
            writeStandardOutput(vokUsageText);
            return 0;
        case CommandLineRead::Version:
            writeStandardOutput(std::string("vok ") + VOK_VERSION + "\n");
            return 0;
        case CommandLineRead::Mistake:
            break;
    }
    // Every mistake ends in the same single line: "vok: <error>; see vok --help".
    std::fprintf(stderr, "vok: %s; see vok --help\n", error.c_str());
    return 2;
}

}  // namespace vok
