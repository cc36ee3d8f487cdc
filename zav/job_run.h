// One job from its list of measurements to the printed table.
#pragma once

#include <functional>
#include <string>

#include "zav/averaging.h"
#include "zav/job_file.h"
#include "zav/table.h"

// Runs vok in batch mode on one measurement; returns its exit code (0: the
// results file was written), or non-zero when it could not be started.
using RunVok = std::function<int(const std::string& measurementPath)>;
// Reads the results file that the last successful run wrote.
using ReadResults = std::function<void(ResultBuffer& buffer)>;

// Prints "Too many files" / "Too many frequencies" for a job that exceeded a
// limit and returns false without running anything. Otherwise runs every
// measurement in order (a failed run is skipped), accumulates the rows and
// prints the table (as CSV with `csv`); returns true.
bool runJob(JobFile& job, const RunVok& runVok, const ReadResults& readResults,
            ResultBuffer& buffer, ConsoleLines& console, bool csv = false);
