// vok's command line: which form it has (the panel, a conversion, a CSV or a
// picture, NEC cards), its names and its options, read and checked before
// anything runs,
// the same way by vok and by vok-panel.
//
// Every option is one entry of the table in command_line.cpp, naming the
// forms it belongs to; an option that chooses a form (--csv, --png) stands
// before the first name. A new option or form is a new entry there (and a
// field here for its value) and a line in the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/nec_cards.h"
#include "model/probe_geometry.h"
#include "vok/instrument_sweep.h"
#include "vok/picture_export.h"

namespace vok {

enum class VokForm : std::uint8_t {
    Panel,    // vok [MEASUREMENT]: the panel (three or more names: on the first)
    Convert,  // vok MEASUREMENT RESULTS
    Csv,      // vok --csv MEASUREMENT [OUT.csv]
    Png,      // vok --png MEASUREMENT OUT.png
    Svg,      // vok --svg MEASUREMENT OUT.svg (a report figure)
    Pdf,      // vok --pdf MEASUREMENT OUT.pdf (a report figure)
    Nec,      // vok --nec MEASUREMENT --at F[,F...] [OUT.nec]
    Sweep,    // vok --sweep DEVICE MEASUREMENT [RESULTS]: from the instrument
};

struct VokCommand {
    VokForm form = VokForm::Panel;
    std::vector<std::string> names;  // the arguments that are no options, in order
    // --dimensions TEXT: the probe, replacing the file's dimensions line and vok.ini.
    std::optional<ProbeGeometry> probe;
    int plotIndex = 1;                                 // --plot N
    int screenMode = 0;                                // --size WxH; 0: the settings' window size
    PictureStyle pictureStyle = PictureStyle::Window;  // --style; --svg and --pdf: report
    double reportWidth = 0, reportHeight = 0;          // --size of a report picture
    FrequencyScale frequencyScale = FrequencyScale::Automatic;  // --log, --linear
    std::vector<float> necFrequencies;                  // --at F[,F...], MHz, in the order given
    NecGround necGround = NecGround::SommerfeldNorton;  // --ground 0|2
    std::string unfitPath;  // --unfit FILE: the points where no soil fits, beside RESULTS
    // --sweep DEVICE and its options; its measurement and results are the names.
    SweepSettings sweep;
};

enum class CommandLineRead : std::uint8_t {
    Run,      // the command is complete and checked
    Help,     // -h or --help stood before any "--"
    Version,  // -V or --version
    Mistake,  // `error` says what is wrong in one line
};

// Reads argv[1 ...] into `command`. "--" ends the options: every argument
// behind it is a name, even one that starts with "-"; a lone "-" is a name.
CommandLineRead readVokCommand(int argc, const char* const* argv, VokCommand& command,
                               std::string& error);

// Reads the command line and answers what needs no run: prints the usage text
// or the version (exit code 0), or "vok: " and the mistake with a pointer to
// --help on standard error (exit code 2). Nothing when the command is to run.
std::optional<int> answerCommandLine(int argc, const char* const* argv, VokCommand& command);

// True when the command draws a report picture, which needs cairo.
bool drawsReport(const VokCommand& command);

// True when vok-panel runs the command, not the static vok: the panel, a
// report picture, and a sweep without RESULTS (shown in the panel).
bool runsInPanelProgram(const VokCommand& command);

// Runs a command of any form but the panel's: a conversion, a CSV, a picture,
// NEC cards or a sweep with RESULTS. Report pictures are drawn by `report` (vok-panel's; the
// static vok has none and says so). Returns the exit code.
int runConversionCommand(const VokCommand& command, ReportExport report);

}  // namespace vok
