// `zav --nec`: the command line, the cards of a job's averages and where they go.
#include "zav/nec_job.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/printable_name.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"
#include "zav/run_vok.h"

namespace zav {

namespace {

// Builds the shortest text that reads back as the same float, with no locale, so 12.7f prints as
// "12.7". The 64-byte buffer holds any float's shortest form.
std::string frequencyText(float frequencyMhz) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, frequencyMhz).ptr;
    return std::string(text, end);
}

// Prints the message with the "zav: " prefix and returns exit code 1, so that a caller can fail
// with a single `return failNec(...)`.
int failNec(const std::string& message) {
    std::fprintf(stderr, "zav: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Walks `rows` and `fittedRows` in step by index and stops at the shorter one. `rows[i]` holds
// every value and only decides why a frequency is left out. `fittedRows[i]` supplies the numbers
// of the card.
std::string necBlocksOfRows(const std::vector<FrequencyRow>& rows,
                            const std::vector<FrequencyRow>& fittedRows, NecGround ground,
                            std::vector<std::string>& leftOut) {
    std::string blocks;
    for (std::size_t i = 0; i < rows.size() && i < fittedRows.size(); ++i) {
        const FrequencyRow& row = fittedRows[i];
        const std::string frequency = frequencyText(row.frequency) + " MHz";
        // This test comes before the fitted one. A frequency that no measurement covers is
        // therefore reported as uncovered, even though its fitted row is empty too.
        if (rows[i].count == 0) {
            leftOut.push_back(frequency + ": no measurement of the job has values there");
            continue;
        }
        if (row.count == 0) {
            leftOut.push_back(frequency + ": no soil fits its measurements there");
            continue;
        }
        float permittivity = averagePermittivity(row);
        float conductivity = averageConductivity(row);
        // A non-finite average in either quantity leaves the whole frequency out, so no card
        // carries a NaN or an infinity.
        if (!std::isfinite(permittivity) || !std::isfinite(conductivity)) {
            leftOut.push_back(frequency + ": the weights of its measurements sum to 0");
            continue;
        }
        // The average of one measurement is its value, which the minima hold
        // as it is: through the single-precision sums of length and angle it
        // can move by a bit or two, and so a card's last decimal away from
        // that of `vok --nec` on the same measurement (14.4365 would print
        // as 14.437 here and 14.436 there).
        if (row.count == 1) {
            permittivity = row.minPermittivity;
            conductivity = row.minConductivity;
        }
        // Appends this frequency's block to `blocks`, so the blocks follow the order of the job's
        // rows.
        appendNecBlock(blocks, ground, row.frequency, permittivity, conductivity);
    }
    return blocks;
}

bool necOutputIsNoInput(const JobFile& job, const NecJobRequest& request) {
    // The empty path and "-" are both mapped to /dev/stdout, so `sameFile` can find out what the
    // standard output really points at.
    const bool standardOutput = request.outputPath.empty() || request.outputPath == "-";
    const std::string output = standardOutput ? "/dev/stdout" : request.outputPath;
    const auto keep = [&](const std::string& path, const char* what) {
        if (!sameFile(output, path)) return false;
        if (standardOutput)
            std::fprintf(stderr, "zav: the standard output goes to '%s', %s; it is left as it is\n",
                         printableName(path).c_str(), what);
        else
            std::fprintf(stderr, "zav: '%s' is %s; it is left as it is\n",
                         printableName(output).c_str(), what);
        // The note names the shared file once. For standard output it names the input file it
        // points to; otherwise it names the output path given.
        return true;
    };
    // The job file is checked first. Each entry is then resolved again through
    // `measurementFileFor`, with a fresh wildcard budget, and compared in job order. The first
    // clash returns false.
    if (keep(request.jobPath, "the job file")) return false;
    const std::string folder = jobFolderOf(request.jobPath);
    WildcardBudget wildcards;
    for (const MeasurementEntry& entry : job.entries)
        if (keep(measurementFileFor(entry.fileName, folder, wildcards), "a measurement of the job"))
            return false;
    return true;
}

int writeNecJob(const std::vector<FrequencyRow>& rows, const std::vector<FrequencyRow>& fittedRows,
                const NecJobRequest& request, const std::string& deliveryProblem) {
    std::vector<std::string> leftOut;
    const std::string blocks = necBlocksOfRows(rows, fittedRows, request.ground, leftOut);
    // Nothing is written in this branch. Exactly one reason is reported, picked in this order: a
    // delivery problem, an empty job, a single left-out line, no values at all, and else every
    // left-out line joined by "; ".
    if (blocks.empty()) {
        // One line says why: the runs that could not deliver, else the frequencies.
        if (!deliveryProblem.empty()) return failNec("no NEC card written: " + deliveryProblem);
        if (rows.empty()) return failNec("no NEC card written: the job lists no frequency");
        if (leftOut.size() == 1) return failNec("no NEC card written: " + leftOut.front());
        std::string frequencies;
        bool anyValues = false;
        for (const FrequencyRow& row : rows) {
            frequencies += (frequencies.empty() ? "" : ", ") + frequencyText(row.frequency);
            anyValues = anyValues || row.count > 0;
        }
        // When no row has a count, every left-out line would say the same. One line lists the
        // frequencies instead, such as "no frequency of the job has values (12.7, 15 MHz)".
        if (!anyValues)
            return failNec("no NEC card written: no frequency of the job has values (" +
                           frequencies + " MHz)");
        std::string reasons;
        for (const std::string& line : leftOut) reasons += (reasons.empty() ? "" : "; ") + line;
        return failNec("no NEC card written: " + reasons);
    }
    // This uses the same test for standard output as `necOutputIsNoInput`.
    if (request.outputPath.empty() || request.outputPath == "-") {
        // `writeFully` returns an errno value, and 0 when every byte was written.
        if (const int error = writeFully(STDOUT_FILENO, blocks.data(), blocks.size()); error != 0)
            return failNec(std::string("cannot write the standard output: ") +
                           std::strerror(error));
    } else {
        std::string error;
        if (!saveTextFile(request.outputPath, blocks, error)) return failNec(error);
    }
    // Left-out frequencies and the delivery problem are reported only after the output succeeded.
    // The exit code stays 0 even when some frequencies are missing.
    for (const std::string& line : leftOut)
        std::fprintf(stderr, "zav: left out %s\n", line.c_str());
    if (!deliveryProblem.empty()) std::fprintf(stderr, "zav: %s\n", deliveryProblem.c_str());
    return 0;
}

}  // namespace zav
