// Alt+E in the console panel: the results of the loaded measurement beside it,
// in the results file format that batch mode writes.
#include <filesystem>
#include <system_error>

#include "vok/results_file.h"
#include "vok/session.h"

namespace vok {

std::string exportPath(const std::string& measurementPath) {
    if (measurementPath.size() < 3) return "txt";
    return measurementPath.substr(0, measurementPath.size() - 3) + "txt";
}

bool exportResults(const ShellState& shell, const Sweep& sweep) {
    const std::string& measurement = shell.load.measurementPath;
    const std::string target = exportPath(measurement);
    // An impedance table may itself be a ".txt" file: never write over the data.
    std::error_code error;
    if (target == measurement || std::filesystem::equivalent(target, measurement, error))
        return false;
    std::string message;
    return saveResultsFile(target, sweep, message, Durability::Kept);
}

}  // namespace vok
