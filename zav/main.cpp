// zav: runs vok in batch mode over the measurements of a job file and prints
// the minimum, weighted average and maximum of permittivity and conductivity
// per frequency, or draws them into a picture file (--png).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "common/usage_text.h"
#include "platform/close_signals.h"
#include "platform/paths.h"
#include "platform/tty.h"
#include "zav/job_file.h"
#include "zav/job_picture.h"
#include "zav/job_run.h"
#include "zav/run_vok.h"
#include "zav/table.h"

namespace {

ConsolePositionFile positionFile;

void writeOut(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a closed pipe or a full disk ends the output, not the program
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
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
    // The table as a picture: no terminal, no key wait, no zav.ini.
    if (argc >= 2 && std::string_view(argv[1]) == "--png") {
        if (argc != 4) {
            std::fputs("zav: usage: zav --png JOB OUT.png\n", stderr);
            return 1;
        }
        return runJobPicture(argv[2], argv[3]);
    }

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
