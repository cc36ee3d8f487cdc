// Job files: one item per line, either a measurement file (optionally followed
// by a blank and an averaging weight) or a frequency in MHz.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zav {

inline constexpr int maxFiles = 100;
inline constexpr int maxFrequencies = 100;

struct MeasurementEntry {
    std::string fileName;  // as written in the job file, weight removed
    float weight = 1.0f;
};

enum class JobStatus { Complete, TooManyFiles, TooManyFrequencies };

// A line that is neither a measurement file nor a frequency: the user most
// likely misspelt a name, and is told so with the line's number.
inline constexpr std::size_t maxNamedLines = 100;      // the rest are only counted
inline constexpr std::size_t maxShownLineBytes = 200;  // of a longer line, its start
struct IgnoredLine {
    long long number = 0;  // 1 for the first line of the job file
    std::string text;      // as classified (tabs as blanks, ends trimmed), cut as above
    bool cut = false;      // the line went on beyond `text`
};

// The job as written: its measurements and its frequencies (MHz), in order.
struct JobFile {
    std::vector<MeasurementEntry> entries;
    std::vector<float> frequencies;
    JobStatus status = JobStatus::Complete;
    std::vector<IgnoredLine> ignoredLines;  // the first maxNamedLines of them
    long long moreIgnoredLines = 0;         // and how many more there were
    // Why the job file could not be opened (a missing file, no permission, a
    // folder: EISDIR), or why reading it failed part way; 0 when it could.
    int openError = 0;
    int readError = 0;
};

// True when the name (used as a file-name pattern) matches a plain file.
using IsMeasurementFile = std::function<bool(const std::string& name)>;

// A job line after tabs became blanks and the ends were trimmed, with its
// weight text split off: behind the first "." the text from the first blank
// on is the weight (1 when there is none).
struct JobLine {
    std::string text;
    float weight = 1.0f;
};
JobLine splitJobLine(std::string_view rawLine);

// The next bytes of a job file, at most `size` of them into `buffer`; 0 at
// its end or when nothing more can be read.
using JobBytes = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads the whole job; stops at the first limit exceeded, and after 16 MiB of
// input (a job file is a few kilobytes; /dev/zero or an endless pipe must not
// keep zav reading forever).
JobFile readJobFile(const JobBytes& nextBytes, const IsMeasurementFile& isMeasurementFile);
JobFile readJobText(std::string_view text, const IsMeasurementFile& isMeasurementFile);

// How long a pipe or device may stay silent before its job counts as ended.
inline constexpr int jobIdleMilliseconds = 10000;

// Opens and reads the job file named by `path` with plain system calls. A job
// that cannot be opened (missing, no permission, a directory) is empty with
// `openError` set; one whose reading fails part way holds what was read, with
// `readError` set. A FIFO is opened without waiting for a writer (none: it
// reads as empty) and, like any pipe or device, read until it ends or stays
// silent for `idleMilliseconds`.
JobFile readJobFileAt(const std::string& path, const IsMeasurementFile& isMeasurementFile,
                      int idleMilliseconds = jobIdleMilliseconds);

// The folder that a job's measurement names are relative to: the job file's
// own, with its "/" ("work/" for "work/site.zav"); empty for a job file in the
// working folder ("site.zav", "./site.zav"), whose names are used as written.
std::string jobFolderOf(const std::string& jobPath);
// A name of the job as the working folder reaches it: behind `folder`, or as
// it is when absolute.
std::string pathInJobFolder(const std::string& name, const std::string& folder);

}  // namespace zav
