/*
 * Helpers for tests that work with files and child processes. TempDir makes a unique directory
 * from a mkdtemp pattern, and its destructor makes every directory in the tree writable again
 * before deleting it. Whole-file reads and writes use plain stdio. runProgram spawns a program
 * with no shell, feeds it /dev/null as input, captures both output streams through pipes and then
 * waits for its status. parseResultsText reads three comma-separated numbers per line, and
 * describeCsvWithPython is built on runProgram.
 */
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/probe_geometry.h"
#include "vok/shell_state.h"

extern char** environ;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/vok-test-XXXXXX";
    // mkdtemp rewrites the six X characters in place, so on success pattern holds the created
    // path. Failure aborts the whole test binary, because no test can work without its directory.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Directories a test made unwritable must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0700);
    }
    // The error_code overload swallows failures, so a tree that cannot be removed never makes the
    // destructor throw.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

bool fileExists(const std::string& path) {
    struct stat status {};
    // lstat rather than stat, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> directoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    // The iterator has no error_code, so a directory that cannot be opened throws
    // filesystem_error. Sorting makes the result comparable with a fixed list.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFileText(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

bool writeFileText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is checked too, because buffered bytes may only fail when they are flushed; the
    // result is true only if both steps succeed.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool writeProbeSettings(const std::string& path, const vok::ProbeGeometry& probe) {
    // The file is one version byte, then the packed geometry, then 60 zero bytes.
    unsigned char head[1 + vok::probeGeometryBytes];
    head[0] = vok::settingsFormatVersion;
    vok::packGeometry(probe, head + 1);
    return writeFileText(path, std::string(reinterpret_cast<const char*>(head), sizeof head) +
                                   std::string(60, '\0'));
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory) {
    ProgramRun run;
    int out[2];
    int err[2];
    if (::pipe(out) != 0) return run;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    // The program's path is also passed as argv[0].
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so a child that reads input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child closes the read ends it inherited, so only the parent reads them.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t child = 0;
    // posix_spawn does no PATH search: program must be a path, which is why describeCsvWithPython
    // goes through /usr/bin/env.
    const int started =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent closes its write ends even when the spawn fails. Otherwise the reads below would
    // never reach end of file, because the parent itself would keep the pipes open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (started != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    // Read both pipes until they close, so that neither can fill up and stall the child.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.standardOutput, &run.standardError};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // A read of 0 (end of file) or an error closes that pipe and drops it from the poll
            // set, which a negative fd makes poll ignore. POLLHUP sets revents, so hang-ups reach
            // this read.
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // exitCode stays -1 when the child was killed by a signal or waitpid failed.
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// For example, "1.5,20.1,0.003\r\n" gives one line of 1.5, 20.1 and 0.003. A final newline adds no
// empty line, because the loop ends when start reaches the end of the text.
std::vector<ResultsLine> parseResultsText(const std::string& text, bool* ok) {
    std::vector<ResultsLine> lines;
    bool good = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        // Drops the CR of a CR LF ending.
        if (stop > start && text[stop - 1] == '\r') --stop;
        ResultsLine line;
        double* fields[3] = {&line.frequencyMhz, &line.permittivity, &line.conductivity};
        const char* p = text.data() + start;
        const char* last = text.data() + stop;
        for (int k = 0; k < 3; ++k) {
            // from_chars accepts no leading whitespace or '+', so " 2" fails. On failure the field
            // keeps its 0.
            const auto result = std::from_chars(p, last, *fields[k]);
            if (result.ec != std::errc{}) good = false;
            p = result.ptr;
            if (k < 2) {
                // Parsing goes on after a missing comma, so the line still gets whatever numbers
                // can be read.
                if (p == last || *p != ',') good = false;
                if (p != last) ++p;
            }
        }
        if (p != last) good = false;
        // Malformed lines are kept too, so the count still matches the input's lines.
        lines.push_back(line);
        start = end + 1;
    }
    if (ok != nullptr) *ok = good;
    return lines;
}

ProgramRun describeCsvWithPython(const std::string& csvPath) {
    static const char script[] =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='') as f:\n"
        "    rows = list(csv.reader(f, strict=True))\n"
        "header, data = rows[0], rows[1:]\n"
        "empty = 0\n"
        "for row in data:\n"
        "    assert len(row) == len(header), row\n"
        "    for cell in row:\n"
        "        if cell == '':\n"
        "            empty += 1\n"
        "        else:\n"
        "            float(cell)\n"
        "print(','.join(header))\n"
        "print('rows=%d empty=%d' % (len(data), empty))\n";
    // env looks up python3 on PATH and exits with 127 when it is not found. The script reads the
    // CSV path as sys.argv[1].
    return runProgram("/usr/bin/env", {"python3", "-c", script, csvPath});
}
