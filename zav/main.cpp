// zav: runs vok in batch mode over the measurements of a job file and prints
// the minimum, weighted average and maximum of permittivity and conductivity
// per frequency.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

void writeTo(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a closed pipe or a full disk ends the output, not the program
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void writeOut(std::string_view text) {
    writeTo(STDOUT_FILENO, text);
}

// Also the close handler's routine: an interrupted job leaves no results folder.
void saveAndRestore() {
    removeResultsFolder();
    saveConsolePosition(positionFile);
    restoreTerminal();
}

// The job file's name without its directory and its four-character extension.
std::string titleForJob(const std::string& jobPath) {
    const std::string shortened =
        jobPath.size() > 4 ? jobPath.substr(0, jobPath.size() - 4) : std::string();
    return fileNamePart(shortened);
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
    std::string deliveryProblem;
    if (argc < 2) {
        printHelp(console);
    } else {
        WildcardBudget wildcards;
        JobFile job = readJobFileAt(jobPath, [&wildcards](const std::string& line) {
            return isMeasurementFile(line, wildcards);
        });  // an unreadable job reads as empty
        const std::string vokProgram = findVokProgram();
        auto buffer = std::make_unique<ResultBuffer>();
        std::string resultsPath;
        // The results folder is made for the first run: a job without
        // measurements needs none.
        const auto runVok = [&](const std::string& path, std::string& problem) {
            if (resultsPath.empty()) {
                if (!makeResultsFolder(problem)) return -1;
                resultsPath = resultsFilePath();
            }
            return runVokOnce(vokProgram, path, resultsPath, problem);
        };
        runJob(
            job, runVok, [&](ResultBuffer& b) { readResultsFile(resultsPath, b); }, *buffer,
            console, deliveryProblem);
        removeResultsFolder();
    }
    writeOut(console.takeAll());
    if (!deliveryProblem.empty()) writeTo(STDERR_FILENO, "zav: " + deliveryProblem + "\n");

    // The key wait keeps a terminal window open to read the table; with the
    // output going to a file or a pipe there is nothing to look at.
    if (onTerminal && isTerminal(STDIN_FILENO)) waitForKey();
    runSaveRoutine();
    return 0;
}
