// zav's contact with the system: which job lines name measurement files, and
// starting vok for one measurement with its results coming back through a
// file in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// counts), relative to `folder` (the job file's, jobFolderOf) unless it is
// absolute. A line with "*" or "?" that names none is taken as a pattern for
// the names in that folder: it passes when a plain, not hidden file there
// matches. The search stops at the first such file; a pattern with a folder
// in it ("/", apart from leading "./") matches nothing.
bool isMeasurementFile(const std::string& line, const std::string& folder, WildcardBudget& budget);

// The file that vok converts for such a line, as a name from the working
// folder: the line itself behind `folder`, or the first file its pattern
// matches (so that "north*.s1p" measures the file it found); empty when it
// names none.
std::string measurementFileFor(const std::string& line, const std::string& folder,
                               WildcardBudget& budget);

// The vok beside zav's own executable, else "./vok" in the working directory
// when zav has none beside it.
std::string findVokProgram();

// The name under which vok writes its results: the descriptor that zav hands
// it, a file in memory that no other process can reach. Nothing goes through
// a folder, so a zav that is killed leaves nothing on the disk.
inline constexpr char resultsPathForVok[] = "/dev/fd/3";
// And the list of the points where no soil fits (vok --unfit), beside them.
inline constexpr char unfitPathForVok[] = "/dev/fd/4";

// One run of vok: how it ended and what it said.
struct VokRun {
    int exitCode = -1;     // -1: not started, or ended by a signal
    int endSignal = 0;     // the signal that ended it; 0 when none did
    std::string messages;  // its standard error, at most the first 4096 bytes
    // Set when the run could not deliver results for a reason that is not the
    // measurement's (vok cannot be started, its results cannot be written).
    std::string problem;
};

// Runs `vokProgram` on the measurement ("vok [--dimensions TEXT] MEASUREMENT
// /dev/fd/3 --unfit /dev/fd/4", the dimensions only when `dimensions` is not
// empty), with its results and its list of the points where no soil fits
// going to fresh files in memory. `results` and `unfitPoints` receive them
// (at most 8 MiB each) when vok ended with exit code 0, and are empty
// otherwise: a run that failed or was killed is never read.
VokRun runVokOnce(const std::string& vokProgram, const std::string& measurementPath,
                  const std::string& dimensions, std::string& results, std::string& unfitPoints);

}  // namespace zav
