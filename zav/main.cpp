// zav: runs vok in batch mode over the measurements of a job file and prints
// the minimum, weighted average and maximum of permittivity and conductivity
// per frequency.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "common/usage_text.h"
#include "platform/close_signals.h"
#include "platform/paths.h"
#include "platform/tty.h"
#include "zav/job_file.h"
#include "zav/job_run.h"
#include "zav/run_vok.h"
#include "zav/table.h"

namespace {

ConsolePositionFile positionFile;

// False when the output ended early.
bool writeOut(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;  // a closed pipe or a full disk ends the output, not the program
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void saveAndRestore() {
    saveConsolePosition(positionFile);
    restoreTerminal();
}

// The job file's name without its directory and its four-character extension.
std::string titleForJob(const std::string& jobPath) {
    const std::string shortened =
        jobPath.size() > 4 ? jobPath.substr(0, jobPath.size() - 4) : std::string();
    return fileNamePart(shortened);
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
    ::signal(SIGPIPE, SIG_IGN);
    const std::string jobPath = argv[2];
    std::ifstream jobStream(jobPath, std::ios::binary);
    if (!jobStream) {
        std::fprintf(stderr, "zav: cannot open '%s': %s\n", jobPath.c_str(), std::strerror(errno));
        return 1;
    }
    JobFile job = readJobFile(jobStream, isMeasurementFile);
    const std::string vokProgram = findVokProgram();
    auto buffer = std::make_unique<ResultBuffer>();
    ConsoleLines console(false);
    const bool tablePrinted = runJob(
        job, [&](const std::string& path) { return runVokOnce(vokProgram, path); }, readResultsFile,
        *buffer, console, true);
    std::string text = console.takeAll();
    if (!tablePrinted) {  // "Too many files", "Too many frequencies"
        std::fprintf(stderr, "zav: %s", text.c_str());
        return 1;
    }
    ::unlink(resultsFileName);
    if (!writeOut(text)) {
        std::fprintf(stderr, "zav: cannot write the standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--help") {
        writeOut(zavUsageText);
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--version") {
        writeOut("zav " VOK_VERSION "\n");
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--csv") return runCsvJob(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);

    loadConsolePosition(positionFile);
    installCloseHandler(saveAndRestore);

    const bool onTerminal = isTerminal(STDOUT_FILENO);
    const std::string jobPath = argc >= 2 ? argv[1] : "";
    if (onTerminal) {
        setTerminalTitle(argc >= 2 ? titleForJob(jobPath) : " ");
        // The table follows what the terminal shows already, as a line-oriented
        // program's output does; the screen is not cleared.
        setCursorVisible(false);
    }

    ConsoleLines console(onTerminal);
    if (argc < 2) {
        printHelp(console);
    } else {
        std::ifstream jobStream(jobPath, std::ios::binary);  // an unreadable job reads as empty
        JobFile job = readJobFile(jobStream, isMeasurementFile);
        const std::string vokProgram = findVokProgram();
        auto buffer = std::make_unique<ResultBuffer>();
        const bool tablePrinted = runJob(
            job, [&](const std::string& path) { return runVokOnce(vokProgram, path); },
            readResultsFile, *buffer, console);
        if (tablePrinted) ::unlink(resultsFileName);
    }
    writeOut(console.takeAll());

    // The key wait keeps a terminal window open to read the table; with the
    // output going to a file or a pipe there is nothing to look at.
    if (onTerminal && isTerminal(STDIN_FILENO)) waitForKey();
    runSaveRoutine();
    return 0;
}
