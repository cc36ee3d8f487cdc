// `vok --nec`: the soil of one measurement as NEC ground cards, at the
// frequencies the user lists, for an antenna model (common/nec_cards.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/nec_cards.h"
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
    std::vector<std::string> leftOut;  // each frequency without a block ("40 MHz")
    std::string coverage;              // why: "'m.s1p' has values from 0.3 to 30 MHz"
};

// Each value is interpolated between the results as zav interpolates a
// measurement's (interpolateResults), from the records as the results file
// holds them, so that a job of this measurement alone gives the same cards.
// A frequency that the results do not reach gets no block.
NecBlocks necBlocksOfResults(std::string_view resultsText, const NecRequest& request);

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
