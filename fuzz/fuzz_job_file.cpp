// Job files as a user may write them, run to the printed table. Which lines
// name measurement files is decided from the text alone (a name ending in
// ".s1p", ".s2p", ".csv" or ".cm"), so that the run never depends on the
// disk; every "measurement" gives the same small curve, and every weight the
// job file states (huge, negative, zero) goes into the averages. The same
// bytes also arrive in small pieces of changing size (a CR and its LF apart,
// as a pipe may deliver them) and through a pipe opened by name, as zav opens
// its job file: each gives the same job, with the same lines named as
// unusable. The notes about the job (and about the same bytes as a vok run's
// messages) stay one line each.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zav/job_run.h"
#include "zav/notes.h"

using namespace zav;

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

bool isMeasurementName(const std::string& name) {
    return endsWith(name, ".s1p") || endsWith(name, ".s2p") || endsWith(name, ".csv") ||
           endsWith(name, ".cm");
}

bool sameJob(const JobFile& a, const JobFile& b) {
    if (a.status != b.status || a.entries.size() != b.entries.size() ||
        a.frequencies != b.frequencies)
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].fileName != b.entries[i].fileName ||
            a.entries[i].weight != b.entries[i].weight)
            return false;
    }
    // The lines named as unusable, with the same numbers however the bytes came.
    if (a.ignoredLines.size() != b.ignoredLines.size() || a.moreIgnoredLines != b.moreIgnoredLines)
        return false;
    for (std::size_t i = 0; i < a.ignoredLines.size(); ++i) {
        if (a.ignoredLines[i].number != b.ignoredLines[i].number ||
            a.ignoredLines[i].text != b.ignoredLines[i].text)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JobFile job = readJobText(text, isMeasurementName);

    std::size_t at = 0;
    std::size_t piece = 0;
    const JobFile pieces = readJobFile(
        [&](char* buffer, std::size_t room) {
            piece = piece % 7 + 1;
            const std::size_t taken = std::min({room, piece, text.size() - at});
            text.copy(buffer, taken, at);
            at += taken;
            return taken;
        },
        isMeasurementName);
    check(sameJob(job, pieces));

    int ends[2];
    if (size < 65536 && ::pipe2(ends, O_CLOEXEC) == 0) {  // the whole input fits into the pipe
        const bool written = ::write(ends[1], text.data(), size) == static_cast<ssize_t>(size);
        ::close(ends[1]);
        if (written) {
            const JobFile piped =
                readJobFileAt("/proc/self/fd/" + std::to_string(ends[0]), isMeasurementName);
            check(sameJob(job, piped));
        }
        ::close(ends[0]);
    }
    check(job.entries.size() <= static_cast<std::size_t>(maxFiles));
    check(job.frequencies.size() <= static_cast<std::size_t>(maxFrequencies));

    auto buffer = std::make_unique<ResultBuffer>();
    ConsoleLines console(false);
    int runs = 0;
    std::vector<std::string> notes;
    runJob(
        job,
        [&](const std::string&, std::string&) {
            ++runs;
            return 0;
        },
        [](ResultBuffer& b) { readResults(curve, b); }, *buffer, console, notes);
    check(runs <= maxFiles);
    const std::string table = console.takeAll();
    check(table.size() < 64 * 1024);
    // Every note is one line: what the job holds is escaped in it.
    check(job.ignoredLines.size() <= maxNamedLines);
    for (const std::string& note : jobLineNotes(job)) {
        check(note.find_first_of("\n\r") == std::string::npos);
        check(note.size() < 5 * maxShownLineBytes);
    }
    for (const std::string& note : notes) check(note.find('\n') == std::string::npos);
    // The same bytes as what a vok run said on its standard error.
    for (const std::string& note : vokRunNotes("m.s1p", 1, 0, text.substr(0, 4096)))
        check(note.find_first_of("\n\r") == std::string::npos);
    return 0;
}
