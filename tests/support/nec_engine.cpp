// Running nec2c on a deck and reading its report.
#include "tests/support/nec_engine.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_files.h"

// Tries each folder of PATH in order and returns the first nec2c that may be executed; with PATH
// unset, /usr/bin and then /bin are tried.
std::string necEnginePath() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as between two colons or at either end, is taken as the current
        // folder.
        const std::string candidate = (folder.empty() ? "." : folder) + "/nec2c";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string necDeckWith(const std::string& blocks) {
    // Wire 1 has 21 segments, so exciting segment 11 feeds it at its middle segment, with ten on
    // each side.
    return "CM vertical half-wave dipole for 7 MHz, 5 m above the measured ground\n"
           "CE\n"
           "GW  1   21   0.0   0.0   5.0   0.0   0.0  26.4   0.001\n"
           "GE  1\n"
           "EX  0    1   11    0     1.0     0.0\n" +
           blocks + "EN\n";
}

namespace {

// The number behind `label` on a line of the report; false when the line
// does not hold the label.
bool numberAfter(const std::string& line, const std::string& label, double& value) {
    // Example: the label "X:" on the line "X:  3.5 MHZ" gives 3.5, because strtod skips the spaces
    // first and stops at the letters.
    const std::size_t at = line.find(label);
    if (at == std::string::npos) return false;
    char* end = nullptr;
    const std::string rest = line.substr(at + label.size());
    value = std::strtod(rest.c_str(), &end);
    // The result is false when no digits follow the label, though `value` may already have been
    // overwritten.
    return end != rest.c_str();
}

}  // namespace

bool runNecEngine(const std::string& deck, const std::string& directory,
                  std::vector<NecEngineRun>& runs, std::string& problem) {
    // Every failure below either comes before a run is read or finds none, so `runs` is always
    // empty when the result is false.
    runs.clear();
    const std::string engine = necEnginePath();
    if (engine.empty()) {
        problem = "nec2c is not installed";
        return false;
    }
    const std::string input = directory + "/deck.nec";
    const std::string output = directory + "/deck.out";
    if (!writeFileText(input, deck)) {
        problem = "cannot write " + input;
        return false;
    }
    // The report goes to deck.out beside the deck. A nonzero exit code fails, with both of the
    // engine's streams in `problem`.
    const ProgramRun run = runProgram(engine, {"-i", input, "-o", output});
    if (run.exitCode != 0) {
        problem = "nec2c ended with " + std::to_string(run.exitCode) + ": " + run.standardError +
                  run.standardOutput;
        return false;
    }
    // Each run's report starts with its frequency; its ground follows under
    // ANTENNA ENVIRONMENT.
    std::stringstream report(readFileText(output));
    std::string line;
    double value = 0;
    // Checking for the frequency before runs.empty() matters: ground lines before the first
    // frequency are skipped, because there is no runs.back() yet for them to fill.
    while (std::getline(report, line)) {
        if (numberAfter(line, "FREQUENCY :", value)) {
            runs.push_back({});
            runs.back().frequencyMhz = value;
        } else if (runs.empty()) {
            continue;
        } else if (const std::size_t at = line.find("FINITE GROUND - "); at != std::string::npos) {
            // 16 is the length of "FINITE GROUND - ", so the rest of the line is the model's name,
            // with its trailing spaces trimmed below.
            runs.back().groundModel = line.substr(at + 16);
            while (!runs.back().groundModel.empty() && runs.back().groundModel.back() == ' ')
                runs.back().groundModel.pop_back();
        } else if (numberAfter(line, "RELATIVE DIELECTRIC CONST:", value)) {
            runs.back().permittivity = value;
        } else if (numberAfter(line, "CONDUCTIVITY:", value)) {
            runs.back().conductivity = value;
        }
    }
    if (runs.empty()) {
        // The whole report is attached, so a failing test shows what the engine actually wrote.
        problem = "no run in nec2c's report:\n" + readFileText(output);
        return false;
    }
    return true;
}
