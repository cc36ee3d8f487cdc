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

// The job as written: its measurements and its frequencies (MHz), in order.
struct JobFile {
    std::vector<MeasurementEntry> entries;
    std::vector<float> frequencies;
    JobStatus status = JobStatus::Complete;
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
// that cannot be opened or read (missing, no permission, a directory) reads
// as empty, as far as it could be read. A FIFO is opened without waiting for
// a writer (none: it reads as empty) and, like any pipe or device, read until
// it ends or stays silent for `idleMilliseconds`.
JobFile readJobFileAt(const std::string& path, const IsMeasurementFile& isMeasurementFile,
                      int idleMilliseconds = jobIdleMilliseconds);

}  // namespace zav
