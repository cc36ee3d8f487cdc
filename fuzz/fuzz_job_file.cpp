// Job files as a user may write them, run to the printed table. Which lines
// name measurement files is decided from the text alone (a name ending in
// ".s1p", ".s2p", ".csv" or ".cm"), so that the run never depends on the
// disk; every "measurement" gives the same small curve, and every weight the
// job file states (huge, negative, zero) goes into the averages.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "zav/job_run.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool endsWith(const std::string& text, const char* end) {
    const std::string tail(end);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const char* const curve =
    "1.000000,30,12.5\r\n"
    "10.000000,20,8\r\n"
    "100.000000,15.5,1.234e-005\r\n"
    "1000.000000,9999.9,0\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    JobFile job = readJobFile(in, [](const std::string& name) {
        return endsWith(name, ".s1p") || endsWith(name, ".s2p") || endsWith(name, ".csv") ||
               endsWith(name, ".cm");
    });
    check(job.entries.size() <= static_cast<std::size_t>(maxFiles));
    check(job.rows.size() <= static_cast<std::size_t>(maxFrequencies));

    auto buffer = std::make_unique<ResultBuffer>();
    ConsoleLines console(false);
    int runs = 0;
    runJob(
        job,
        [&](const std::string&) {
            ++runs;
            return 0;
        },
        [](ResultBuffer& b) { readResults(curve, b); }, *buffer, console);
    check(runs <= maxFiles);
    const std::string table = console.takeAll();
    check(table.size() < 64 * 1024);
    return 0;
}
