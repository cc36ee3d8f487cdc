// `zav --nec`: the weighted averages of a job as NEC ground cards, one block
// per frequency of the job that has values (common/nec_cards.h).
#pragma once

#include <string>
#include <vector>

#include "common/nec_cards.h"
#include "zav/averaging.h"
#include "zav/job_file.h"

namespace zav {

using namespace vok;

// `zav --nec JOB [--ground 0|2] [OUT.nec]` (read by readCommandLine).
struct NecJobRequest {
    std::string jobPath;
    std::string outputPath;  // empty or "-": standard output
    NecGround ground = NecGround::SommerfeldNorton;
};

// The blocks of the rows with values, in the job's order, from the weighted
// averages of `fittedRows`: the rows of the table (`rows`) from only the
// values that rest on points where some soil fits (measureJob); of a single
// measurement, its value. A row without gets no block and a line in `leftOut`
// that names it and says why: no measurement covers its frequency ("40 MHz:
// no measurement of the job has values there"), no soil fits where those that
// do take their values ("12.7 MHz: no soil fits its measurements there"), or
// their weights sum to 0.
std::string necBlocksOfRows(const std::vector<FrequencyRow>& rows,
                            const std::vector<FrequencyRow>& fittedRows, NecGround ground,
                            std::vector<std::string>& leftOut);

// False, after one line on standard error, when the output ("-": standard
// output) would replace the job file or one of its measurements (named
// relative to the job file's folder).
bool necOutputIsNoInput(const JobFile& job, const NecJobRequest& request);

// Writes the blocks of the rows to the output and says on standard error
// which frequencies were left out (and `deliveryProblem`, when runs could not
// deliver). Returns 0, or 1 after one line on standard error with no file
// written: no frequency with values, an output that cannot be written.
int writeNecJob(const std::vector<FrequencyRow>& rows, const std::vector<FrequencyRow>& fittedRows,
                const NecJobRequest& request, const std::string& deliveryProblem);

}  // namespace zav
