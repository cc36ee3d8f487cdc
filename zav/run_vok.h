// zav's contact with the system: which job lines name measurement files,
// starting vok for one measurement, the private folder that receives vok's
// results and reading them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zav/averaging.h"

namespace zav {

// Work allowed for the wildcard lines of one job. Every directory entry read,
// character compared, file examined and folder opened costs steps; once they
// are spent, no further wildcard line matches. The work therefore stays the
// same however many files the disk holds.
inline constexpr long long wildcardSteps = 20'000'000;
struct WildcardBudget {
    long long stepsLeft = wildcardSteps;
};

// True when the text matches the pattern: "*" any run of characters (none
// too), "?" one character; every other byte stands for itself. Each comparison
// costs a step of `stepsLeft`; false once they run out.
bool matchesWildcards(std::string_view pattern, std::string_view name, long long& stepsLeft);

// True when `line` names a plain, not hidden file (a symbolic link to one
// counts). A line with "*" or "?" that names none is taken as a pattern for
// the names in the working directory: it passes when a plain, not hidden file
// there matches. The search stops at the first such file; a pattern with a
// folder in it ("/", apart from leading "./") matches nothing.
bool isMeasurementFile(const std::string& line, WildcardBudget& budget);

// The file that vok converts for such a line: the line itself, or the first
// file its pattern matches (so that "north*.s1p" measures the file it found);
// empty when it names none.
std::string measurementFileFor(const std::string& line, WildcardBudget& budget);

// The vok beside zav's own executable, else "./vok" in the working directory
// when zav has none beside it.
std::string findVokProgram();

// The private folder for vok's results: made with mkdtemp in $TMPDIR (or
// /tmp), so that only this user can enter it and nobody can plant a file or a
// link at the name vok writes. Made once; false, with the reason in `problem`,
// when it cannot be made.
bool makeResultsFolder(std::string& problem);
// "<folder>/results"; empty before the folder was made.
std::string resultsFilePath();
// Removes the folder and whatever it holds. Safe to call from the close
// handler's thread while the main thread runs, and more than once.
void removeResultsFolder();

// Removes a stale results file, then runs `vokProgram` with the measurement
// and the results path as its two arguments; returns vok's exit code (-1: not
// started or ended by a signal). When the run could not deliver results for
// a reason that is not the measurement's (vok cannot be started, vok names
// the results file in its message: a full disk, ...), `problem` says why.
int runVokOnce(const std::string& vokProgram, const std::string& measurementPath,
               const std::string& resultsPath, std::string& problem);

// Reads the results file into the buffer (empty when it is missing).
void readResultsFile(const std::string& resultsPath, ResultBuffer& buffer);

}  // namespace zav
