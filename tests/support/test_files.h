// File and process helpers for tests: a temporary directory removed at the
// end, whole-file reads and writes, running a built program with its output
// captured, and reading results files back.
#pragma once

#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

  private:
    std::string path_;
};

bool fileExists(const std::string& path);
std::string readFileText(const std::string& path);  // empty when unreadable
// The names in a directory, sorted.
std::vector<std::string> directoryEntries(const std::string& directory);
bool writeFileText(const std::string& path, const std::string& text);

namespace vok {
struct ProbeGeometry;
}
// A vok.ini holding `probe` and nothing else, as vok reads it: what the panel
// leaves once the probe has been typed.
bool writeProbeSettings(const std::string& path, const vok::ProbeGeometry& probe);

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not end normally
    std::string standardOutput;
    std::string standardError;
};

// Starts the program directly (no shell) with the arguments, in workingDirectory
// when given, with standard input from /dev/null, and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = "");

// One line of a results file: frequency in MHz, permittivity, conductivity.
struct ResultsLine {
    double frequencyMhz = 0;
    double permittivity = 0;
    double conductivity = 0;
};
// Reads "MHz,permittivity,conductivity" lines (CR LF or LF); a malformed line
// makes ok false.
std::vector<ResultsLine> parseResultsText(const std::string& text, bool* ok = nullptr);

// Loads a CSV file with Python's csv module, as a notebook would, and prints
// its header row, then "rows=N empty=E" (data rows, empty cells). Fails when a
// row's length differs from the header's or a non-empty data cell is not a
// number that Python's float() reads. exitCode 127: no python3 on this machine.
ProgramRun describeCsvWithPython(const std::string& csvPath);
