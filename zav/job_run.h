// One job from its list of measurements to the printed table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zav/averaging.h"
#include "zav/job_file.h"
#include "zav/table.h"

namespace zav {

// Runs vok in batch mode on one measurement; returns its exit code (0: the
// results file was written), or non-zero when it could not be started. When
// the run could not deliver results for a reason that is not the
// measurement's own (no place for them, vok missing, a full disk), `problem`
// says why.
using RunVok = std::function<int(const std::string& measurementPath, std::string& problem)>;
// Reads the results file that the last successful run wrote, with the
// records where no soil fits marked.
using ReadResults = std::function<void(ResultBuffer& buffer)>;

// "Too many files" / "Too many frequencies" for a job that exceeded a limit
// (nothing of it is run then); null for a job within them.
const char* jobLimitMessage(const JobFile& job);

// The 1-2-5 series (..., 0.5, 1, 2, 5, 10, ... MHz) from lowMhz to highMhz,
// both included, at most maxFrequencies values: the rows of a job that lists
// no frequency.
std::vector<float> oneTwoFiveSeries(float lowMhz, float highMhz);

// Makes one row per frequency of the job, runs every measurement in order (a
// failed run is skipped) and accumulates them into the rows; `fittedRows`,
// when given, gets the same rows from the values that rest on no record where
// no soil fits (accumulateFittedValues). A job that lists measurements but no
// frequency gets the rows of the 1-2-5 series within the span its
// measurements cover, and `rowsNote` says so (it is left empty for any other
// job). When runs could not deliver their results for reasons not their
// measurements' own, returns one line (without a line end) that counts them
// and gives the first reason; empty otherwise.
std::string measureJob(const JobFile& job, const RunVok& runVok, const ReadResults& readResults,
                       ResultBuffer& buffer, std::vector<FrequencyRow>& rows, std::string& rowsNote,
                       std::vector<FrequencyRow>* fittedRows = nullptr);

enum class TableForm { Text, Csv };

// Prints the limit message of a job that exceeded a limit and returns false
// without running anything. Otherwise measures the job and prints the table
// in `form`; returns true, with `notes` holding the lines of `measureJob` (if
// any) and a note for every row left without an average (missingAverageNotes).
bool runJob(const JobFile& job, const RunVok& runVok, const ReadResults& readResults,
            ResultBuffer& buffer, ConsoleLines& console, std::vector<std::string>& notes,
            TableForm form = TableForm::Text);

}  // namespace zav
