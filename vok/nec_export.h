// `vok --nec`: the soil of one measurement as NEC ground cards, at the
// frequencies the user lists, for an antenna model (common/nec_cards.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/nec_cards.h"
#include "input/result_curve.h"
#include "model/probe_geometry.h"

namespace vok {

// `vok --nec MEASUREMENT --at F[,F...] [--ground 0|2] [OUT.nec]`.
struct NecRequest {
    std::string measurementPath;
    std::string outputPath;          // empty or "-": standard output
    std::vector<float> frequencies;  // MHz, in the order listed
    NecGround ground = NecGround::SommerfeldNorton;
    std::optional<ProbeGeometry> probe = std::nullopt;  // --dimensions
};

// Frequencies in MHz separated by commas ("7,14.15,21"), blanks around them
// allowed, appended to `frequencies`; false when an item is not a number of
// digits and a point above 0 (as a job file's frequency line). Each is kept as the float that zav
// makes of the same frequency in a job file.
bool readFrequencyList(std::string_view text, std::vector<float>& frequencies);

// The blocks of a measurement's results at the listed frequencies, and what
// was left out.
struct NecBlocks {
    std::string text;
    // One line for each frequency without a block, naming it and why:
    // "40 MHz: 'm.s1p' has values from 0.3 to 30 MHz",
    // "12.7 MHz: no soil fits 'm.s1p' at 12.68 and 12.97 MHz".
    std::vector<std::string> leftOut;
    // The same in one line, frequencies of one reason together, for when no
    // block is left: "40 MHz, 0.5 MHz: 'm.s1p' has values from 1 to 30 MHz".
    std::string leftOutTogether;
};

// Each value is interpolated between the results as zav interpolates a
// measurement's (interpolateResults), from the records as the results file
// holds them, so that a job of this measurement alone gives the same cards.
// A frequency that the records do not reach gets no block, nor does one
// whose value would rest on a record marked unfit: no soil has it.
NecBlocks necBlocksOfResults(const ResultBuffer& curve, const NecRequest& request);

// Loads the measurement (as a conversion does), writes the blocks to the
// output and says on standard error which frequencies were left out. Returns
// 0, or 1 after one line on standard error with no file written: arguments
// not understood, a measurement that does not load, no frequency with
// values, an output that cannot be written. The command line is read by
// readVokCommand (command_line.h).
int runNecExport(const NecRequest& request, const std::string& settingsPath);
// The same with the settings file vok reads.
int runNecExport(const NecRequest& request);

}  // namespace vok
