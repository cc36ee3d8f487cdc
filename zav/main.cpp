// zav: runs vok in batch mode over the measurements of a job file and prints
// the minimum, weighted average and maximum of permittivity and conductivity
// per frequency, as a table, as CSV (--csv) or as a picture (--png).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_name.h"
#include "common/printable_name.h"
#include "common/usage_text.h"
#include "platform/close_signals.h"
#include "platform/regular_file.h"
#include "platform/standard_output.h"
#include "platform/tty.h"
#include "zav/job_file.h"
#include "zav/job_picture.h"
#include "zav/job_run.h"
#include "zav/nec_job.h"
#include "zav/run_vok.h"
#include "zav/table.h"
#include "zav/zav_ini.h"

namespace zav {

using namespace vok;

namespace {

ConsolePositionFile positionFile;

// False when the output ended early.
bool writeTo(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;  // a closed pipe or a full disk ends the output, not the program
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool writeOut(std::string_view text) {
    return writeStandardOutput(text);  // a failure is reported as the run ends
}

// Also the close signals' last resort: an interrupted job leaves no results folder.
void saveAndRestore() {
    removeResultsFolder();
    saveConsolePosition(positionFile);
    restoreTerminal();
}

// The job file's name without its directory and its four-character extension.
std::string titleForJob(const std::string& jobPath) {
    const std::string shortened =
        jobPath.size() > 4 ? jobPath.substr(0, jobPath.size() - 4) : std::string();
    return std::string(fileNamePart(shortened));
}

// The job file at `jobPath`; one that cannot be read reads as empty.
JobFile readJob(const std::string& jobPath) {
    WildcardBudget wildcards;
    return readJobFileAt(jobPath, [&wildcards](const std::string& line) {
        return isMeasurementFile(line, wildcards);
    });
}

// vok on every measurement of the job, each run's results going to the
// private folder (made for the first run: a job without measurements needs
// none) and read back from there; the folder is removed afterwards. With
// `table`, the job's table in `form` (or its limit message) is printed there;
// without, the rows are left in `rows`. The returned line says why runs could
// not deliver, empty when all could.
std::string measureJobFile(const JobFile& job, ConsoleLines* table,
                           TableForm form = TableForm::Text,
                           std::vector<FrequencyRow>* rows = nullptr) {
    const std::string vokProgram = findVokProgram();
    auto buffer = std::make_unique<ResultBuffer>();
    std::string resultsPath;
    WildcardBudget wildcards;
    const auto runVok = [&](const std::string& line, std::string& problem) {
        if (resultsPath.empty()) {
            if (!makeResultsFolder(problem)) return -1;
            resultsPath = resultsFilePath();
        }
        // A pattern line is measured on the file it matched.
        const std::string file = measurementFileFor(line, wildcards);
        return runVokOnce(vokProgram, file.empty() ? line : file, resultsPath, problem);
    };
    const auto readResults = [&](ResultBuffer& b) { readResultsFile(resultsPath, b); };
    std::string deliveryProblem;
    if (table != nullptr)
        runJob(job, runVok, readResults, *buffer, *table, deliveryProblem, form);
    else if (rows != nullptr)
        deliveryProblem = measureJob(job, runVok, readResults, *buffer, *rows);
    removeResultsFolder();
    return deliveryProblem;
}

// For the options that write a table or a picture for other programs: a job
// file that cannot be opened is an error, not an empty job.
bool jobFileOpens(const std::string& jobPath) {
    const int fd = ::open(jobPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    const bool folder = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    const int error = fd < 0 ? errno : EISDIR;
    if (fd >= 0) ::close(fd);
    if (fd >= 0 && !folder) return true;
    std::fprintf(stderr, "zav: cannot open '%s': %s\n", printableName(jobPath).c_str(),
                 std::strerror(error));
    return false;
}

// `zav --csv JOB`: the table as CSV on standard output, for scripts and
// spreadsheets: no title, colours, help screen or key wait, and zav.ini is
// left alone. A job that cannot be read or run says why in one line on
// standard error and ends with exit code 1.
int runCsvJob(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("zav: --csv takes one job file\n", stderr);
        return 1;
    }
    const std::string jobPath = argv[2];
    if (!jobFileOpens(jobPath)) return 1;
    JobFile job = readJob(jobPath);
    if (const char* limit = jobLimitMessage(job)) {
        std::fprintf(stderr, "zav: %s\n", limit);
        return 1;
    }
    ConsoleLines console(false);
    const std::string deliveryProblem = measureJobFile(job, &console, TableForm::Csv);
    const std::string text = console.takeAll();
    if (!deliveryProblem.empty()) writeTo(STDERR_FILENO, "zav: " + deliveryProblem + "\n");
    return writeOut(text) ? 0 : 1;
}

// `zav --png JOB OUT.png`: the job's table as a picture; no terminal, key
// wait or zav.ini.
int runPictureJob(const std::string& jobPath, const std::string& picturePath) {
    if (!jobFileOpens(jobPath)) return 1;
    JobFile job = readJob(jobPath);
    if (const char* limit = jobLimitMessage(job)) {
        std::fprintf(stderr, "zav: %s\n", limit);
        return 1;
    }
    // A picture named like the job file or one of its measurements (a slip of
    // the hand on the command line) must not replace it.
    const auto keep = [&](const std::string& path, const char* what) {
        if (!sameFile(picturePath, path)) return false;
        std::fprintf(stderr, "zav: '%s' is %s; it is left as it is\n",
                     printableName(picturePath).c_str(), what);
        return true;
    };
    if (keep(jobPath, "the job file")) return 1;
    for (const MeasurementEntry& entry : job.entries) {
        if (keep(entry.fileName, "a measurement of the job")) return 1;
    }
    std::vector<FrequencyRow> rows;
    const std::string deliveryProblem = measureJobFile(job, nullptr, TableForm::Text, &rows);
    if (!deliveryProblem.empty()) writeTo(STDERR_FILENO, "zav: " + deliveryProblem + "\n");
    return writeJobPicture(rows, jobPath, picturePath);
}

// `zav --nec JOB [OUT.nec]`: the averages as NEC ground cards (nec_job.h).
int runNecJob(int argc, char** argv) {
    NecJobRequest request;
    std::string error;
    if (!parseNecJobRequest(argc, argv, request, error)) {
        std::fprintf(stderr, "zav: %s\n", error.c_str());
        return 1;
    }
    if (!jobFileOpens(request.jobPath)) return 1;
    JobFile job = readJob(request.jobPath);
    if (const char* limit = jobLimitMessage(job)) {
        std::fprintf(stderr, "zav: %s\n", limit);
        return 1;
    }
    if (!necOutputIsNoInput(job, request)) return 1;
    std::vector<FrequencyRow> rows;
    const std::string deliveryProblem = measureJobFile(job, nullptr, TableForm::Text, &rows);
    return writeNecJob(rows, request, deliveryProblem);
}

// Runs a mode that writes for other programs (--csv, --png): a close signal
// ends it at once, by that signal, and its results folder goes with it.
template <typename Mode>
int withCloseSignals(Mode mode) {
    CloseSignals closeSignals(removeResultsFolder, std::chrono::milliseconds(0));
    const int code = mode();
    closeSignals.finish();
    return code;
}

}  // namespace

}  // namespace zav

using namespace zav;
using namespace vok;

namespace {

int runCommandLine(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--help") {
        writeOut(zavUsageText);
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--version") {
        writeOut("zav " VOK_VERSION "\n");
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--csv") {
        return withCloseSignals([&] { return runCsvJob(argc, argv); });
    }
    ::signal(SIGPIPE, SIG_IGN);
    // The table as a picture: no terminal, no key wait, no zav.ini.
    if (argc >= 2 && std::string_view(argv[1]) == "--png") {
        if (argc != 4) {
            std::fputs("zav: usage: zav --png JOB OUT.png\n", stderr);
            return 1;
        }
        return withCloseSignals([&] { return runPictureJob(argv[2], argv[3]); });
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--nec")
        return withCloseSignals([&] { return runNecJob(argc, argv); });
    // A misspelt option ("--cvs") would otherwise read as a job file that
    // does not exist: an empty table and no word why. A job file whose name
    // begins with "--" is named as "./--name".
    if (argc >= 2 && std::string_view(argv[1]).rfind("--", 0) == 0) {
        std::fprintf(stderr, "zav: unknown option '%s' (zav --help lists them)\n",
                     printableName(argv[1]).c_str());
        return 1;
    }

    loadConsolePosition(positionFile);
    // A close signal ends the job at once, after the same routine as a normal end.
    CloseSignals closeSignals(saveAndRestore, std::chrono::milliseconds(0));

    const bool onTerminal = isTerminal(STDOUT_FILENO);
    const std::string jobPath = argc >= 2 ? argv[1] : "";
    if (onTerminal) {
        setTerminalTitle(argc >= 2 ? titleForJob(jobPath) : " ");
        // The table follows what the terminal shows already, as a line-oriented
        // program's output does; the screen is not cleared.
        setCursorVisible(false);
    }

    ConsoleLines console(onTerminal);
    std::string deliveryProblem;
    if (argc < 2) {
        printHelp(console);
    } else {
        JobFile job = readJob(jobPath);
        deliveryProblem = measureJobFile(job, &console);
    }
    writeOut(console.takeAll());
    if (!deliveryProblem.empty()) writeTo(STDERR_FILENO, "zav: " + deliveryProblem + "\n");

    // The key wait keeps a terminal window open to read the table; with the
    // output going to a file or a pipe there is nothing to look at.
    if (onTerminal && isTerminal(STDIN_FILENO)) waitForKey();
    closeSignals.finish();  // waits while a close signal's routine runs; the process then ends
    saveAndRestore();
    if (CloseSignals::closeSignal() != 0) endBySignal(CloseSignals::closeSignal());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return finishStandardOutput("zav", runCommandLine(argc, argv));
}
