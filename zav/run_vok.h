// zav's contact with the system: which files count as measurements, starting
// vok for one measurement, reading back its results, and "zav.ini".
#pragma once

#include <cstdint>
#include <string>

#include "zav/averaging.h"

inline constexpr const char* resultsFileName = "zav.tmp";

// True when `pattern` names a plain, not hidden file, or (with "*" or "?")
// matches at least one.
bool isMeasurementFile(const std::string& pattern);

// The vok beside zav's own executable, else "./vok" in the working directory
// when zav has none beside it.
std::string findVokProgram();

// Removes a stale results file, then runs `vokProgram` with the measurement
// and "zav.tmp" as its two arguments; returns vok's exit code (-1: not
// started or crashed).
int runVokOnce(const std::string& vokProgram, const std::string& measurementPath);

// Reads "zav.tmp" into the buffer (empty when it is missing).
void readResultsFile(ResultBuffer& buffer);

// The packed console position in "zav.ini": 4 bytes, least significant first.
// The terminal is never moved, so the position is written back as it was read
// (or the default when it was missing, 0 or negative).
inline constexpr std::int32_t defaultConsolePosition = 27263744;  // x = 768, y = 416

struct ConsolePositionFile {
    int fd = -1;
    std::int32_t position = defaultConsolePosition;
};

void loadConsolePosition(ConsolePositionFile& file);
void saveConsolePosition(ConsolePositionFile& file);
