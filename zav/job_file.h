// Job files: one item per line, either a measurement file (optionally followed
// by a blank and an averaging weight) or a frequency in MHz.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "zav/averaging.h"

inline constexpr int maxFiles = 100;
inline constexpr int maxFrequencies = 100;

struct MeasurementEntry {
    std::string fileName;  // as written in the job file, weight removed
    float weight = 1.0f;
};

enum class JobStatus { Complete, TooManyFiles, TooManyFrequencies };

struct JobFile {
    std::vector<MeasurementEntry> entries;
    std::vector<FrequencyRow> rows;
    JobStatus status = JobStatus::Complete;
};

// True when the name (used as a file-name pattern) matches a plain file.
using IsMeasurementFile = std::function<bool(const std::string& name)>;

// The number at the start of a text, read as far as it goes; blanks in front
// are skipped and a text that does not begin with a number gives 0.
double leadingNumber(std::string_view text);

// A job line after tabs became blanks and the ends were trimmed, with its
// weight text split off: behind the first "." the text from the first blank
// on is the weight (1 when there is none).
struct JobLine {
    std::string text;
    float weight = 1.0f;
};
JobLine splitJobLine(std::string_view rawLine);

// Reads the whole job; stops at the first limit exceeded.
JobFile readJobFile(std::istream& in, const IsMeasurementFile& isMeasurementFile);
