// zav: runs vok in batch mode over the measurements of a job file and prints
// the minimum, weighted average and maximum of permittivity and conductivity
// per frequency, as a table, as CSV (--csv) or as a picture (--png, --svg,
// --pdf).
#include <signal.h>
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
#include "zav/command_line.h"
#include "zav/job_file.h"
#include "zav/job_picture.h"
#include "zav/job_report.h"
#include "zav/job_run.h"
#include "zav/nec_job.h"
#include "zav/notes.h"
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

// Also the close signals' last resort.
void saveAndRestore() {
    saveConsolePosition(positionFile);
    restoreTerminal();
}

void writeNotes(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) writeTo(STDERR_FILENO, "zav: " + note + "\n");
}

// The job file's name without its directory and its four-character extension.
std::string titleForJob(const std::string& jobPath) {
    const std::string shortened =
        jobPath.size() > 4 ? jobPath.substr(0, jobPath.size() - 4) : std::string();
    return std::string(fileNamePart(shortened));
}

// Reads the job file and names its lines that are neither a measurement nor a
// frequency. False, after one line on standard error, when it cannot be read.
bool readJob(const std::string& jobPath, JobFile& job) {
    WildcardBudget wildcards;
    const std::string folder = jobFolderOf(jobPath);
    job = readJobFileAt(jobPath, [&](const std::string& line) {
        return isMeasurementFile(line, folder, wildcards);
    });
    if (job.openError != 0 || job.readError != 0) {
        std::fprintf(stderr, "zav: cannot %s '%s': %s\n", job.openError != 0 ? "open" : "read",
                     printableName(jobPath).c_str(),
                     std::strerror(job.openError != 0 ? job.openError : job.readError));
        return false;
    }
    writeNotes(jobLineNotes(job));
    return true;
}

// vok on every measurement of the job, each run's results coming back through
// a file in memory; what vok says about a measurement is named on standard
// error as it comes. With `table`, the job's table in `form` (or its limit
// message) is printed there; without, the rows are left in `rows` (and the
// note of the rows chosen for a job without frequencies is written at once).
// Returns the notes for after the table: runs that could not deliver and,
// with a table, its frequencies without an average.
std::vector<std::string> measureJobFile(const JobFile& job, const ZavCommand& command,
                                        ConsoleLines* table, TableForm form = TableForm::Text,
                                        std::vector<FrequencyRow>* rows = nullptr,
                                        std::vector<FrequencyRow>* fittedRows = nullptr) {
    const std::string vokProgram = findVokProgram();
    const std::string folder = jobFolderOf(command.jobPath);
    auto buffer = std::make_unique<ResultBuffer>();
    std::string results;
    std::string unfitPoints;
    std::string file;
    VokRun run;
    WildcardBudget wildcards;
    const auto runVok = [&](const std::string& line, std::string& problem) {
        // A pattern line is measured on the file it matched.
        file = measurementFileFor(line, folder, wildcards);
        if (file.empty()) file = pathInJobFolder(line, folder);
        run = runVokOnce(vokProgram, file, command.dimensions, results, unfitPoints);
        problem = run.problem;
        // What vok said about results it delivered waits for them.
        if (problem.empty() && run.exitCode != 0)
            writeNotes(vokRunNotes(file, run.exitCode, run.endSignal, run.messages));
        return run.exitCode;
    };
    const auto takeResults = [&](ResultBuffer& b) {
        readResults(results, b);
        markUnfitRecords(unfitPoints, b);
        // The points where no soil fits, with the rows they enter.
        const int unfit = unfitRecordCount(b);
        const std::string unfitNote =
            unfit == 0 ? std::string()
                       : unfitPointsNote(unfit, b.lastIndex + 1,
                                         frequenciesOnUnfitRecords(job.frequencies, b));
        writeNotes(vokRunNotes(file, run.exitCode, run.endSignal, run.messages, unfitNote));
    };
    std::vector<std::string> notes;
    if (table != nullptr) {
        runJob(job, runVok, takeResults, *buffer, *table, notes, form);
    } else if (rows != nullptr) {
        std::string rowsNote;
        const std::string deliveryProblem =
            measureJob(job, runVok, takeResults, *buffer, *rows, rowsNote, fittedRows);
        // Without rows the picture or the cards fail, in a line of their own.
        if (!rowsNote.empty() && !rows->empty()) writeNotes({rowsNote});
        if (!deliveryProblem.empty()) notes.push_back(deliveryProblem);
    }
    return notes;
}

// `zav --csv JOB`: the table as CSV on standard output, for scripts and
// spreadsheets: no title, colours, help screen or key wait, and zav.ini is
// left alone. A job that cannot be read or run says why in one line on
// standard error and ends with exit code 1.
int runCsvJob(const ZavCommand& command) {
    JobFile job;
    if (!readJob(command.jobPath, job)) return 1;
    if (const char* limit = jobLimitMessage(job)) {
        std::fprintf(stderr, "zav: %s\n", limit);
        return 1;
    }
    ConsoleLines console(false);
    const std::vector<std::string> notes = measureJobFile(job, command, &console, TableForm::Csv);
    const std::string text = console.takeAll();
    writeNotes(notes);
    return writeOut(text) ? 0 : 1;
}

// `zav --png JOB OUT.png` (--svg, --pdf): the job's table as a picture; no
// terminal, key wait or zav.ini.
int runPictureJob(const ZavCommand& command) {
    const std::string& jobPath = command.jobPath;
    const std::string& picturePath = command.picturePath;
    JobFile job;
    if (!readJob(jobPath, job)) return 1;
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
    WildcardBudget wildcards;
    const std::string folder = jobFolderOf(jobPath);
    for (const MeasurementEntry& entry : job.entries) {
        if (keep(measurementFileFor(entry.fileName, folder, wildcards), "a measurement of the job"))
            return 1;
    }
    std::vector<FrequencyRow> rows;
    writeNotes(measureJobFile(job, command, nullptr, TableForm::Text, &rows));
    writeNotes(missingAverageNotes(rows));
    return writeJobPictureFor(rows, jobPath, picturePath, command.picture);
}

// `zav --nec JOB [OUT.nec]`: the averages as NEC ground cards (nec_job.h);
// the frequencies left out are named there.
int runNecJob(const ZavCommand& command) {
    NecJobRequest request;
    request.jobPath = command.jobPath;
    request.outputPath = command.necOutputPath;
    request.ground = command.necGround;
    JobFile job;
    if (!readJob(request.jobPath, job)) return 1;
    if (const char* limit = jobLimitMessage(job)) {
        std::fprintf(stderr, "zav: %s\n", limit);
        return 1;
    }
    if (!necOutputIsNoInput(job, request)) return 1;
    std::vector<FrequencyRow> rows;
    std::vector<FrequencyRow> fittedRows;
    const std::vector<std::string> notes =
        measureJobFile(job, command, nullptr, TableForm::Text, &rows, &fittedRows);
    return writeNecJob(rows, fittedRows, request, notes.empty() ? std::string() : notes.front());
}

// zav JOB (or no job: the help screen), the table on a terminal or for a
// file; on a terminal zav waits for a key before it ends.
int runTableJob(const ZavCommand& command) {
    loadConsolePosition(positionFile);
    // A close signal ends the job at once, after the same routine as a normal end.
    CloseSignals closeSignals(saveAndRestore, std::chrono::milliseconds(0));

    const bool onTerminal = isTerminal(STDOUT_FILENO);
    const std::string& jobPath = command.jobPath;
    if (onTerminal) {
        setTerminalTitle(!jobPath.empty() ? titleForJob(jobPath) : " ");
        // The table follows what the terminal shows already, as a line-oriented
        // program's output does; the screen is not cleared.
        setCursorVisible(false);
    }

    ConsoleLines console(onTerminal);
    std::vector<std::string> notes;
    int exitCode = 0;
    JobFile job;
    if (jobPath.empty())
        printHelp(console);
    else if (readJob(jobPath, job))
        notes = measureJobFile(job, command, &console);
    else
        exitCode = 1;
    writeOut(console.takeAll());
    writeNotes(notes);

    // The key wait keeps a terminal window open to read the table (or why
    // there is none); with the output going to a file or a pipe there is
    // nothing to look at.
    if (onTerminal && isTerminal(STDIN_FILENO)) waitForKey();
    closeSignals.finish();  // waits while a close signal's routine runs; the process then ends
    saveAndRestore();
    if (CloseSignals::closeSignal() != 0) endBySignal(CloseSignals::closeSignal());
    return exitCode;
}

}  // namespace

}  // namespace zav

using namespace zav;
using namespace vok;

namespace {

int runCommandLine(int argc, char** argv) {
    const ZavCommand command = readCommandLine(argc, argv);
    switch (command.mode) {
        case ZavMode::Usage:
            writeOut(zavUsageText);
            return 0;
        case ZavMode::Version:
            writeOut("zav " VOK_VERSION "\n");
            return 0;
        case ZavMode::Mistake:
            std::fprintf(stderr, "zav: %s\n", command.mistake.c_str());
            return command.exitCode;
        case ZavMode::Csv:
            return runCsvJob(command);
        case ZavMode::Picture:
            ::signal(SIGPIPE, SIG_IGN);
            return runPictureJob(command);
        case ZavMode::Nec:
            ::signal(SIGPIPE, SIG_IGN);
            return runNecJob(command);
        case ZavMode::Table:
            break;
    }
    ::signal(SIGPIPE, SIG_IGN);
    return runTableJob(command);
}

}  // namespace

int main(int argc, char** argv) {
    return finishStandardOutput("zav", runCommandLine(argc, argv));
}
