// The results file: one line per point, "<MHz with six decimals>,<permittivity>,<conductivity
// mS/m>" and CR LF, e.g. "100.000000,80,12.5\r\n". The frequency is written from the whole number
// of hertz; the two values like printf "%.7g" with a three-digit exponent (1.23e-005) and always
// "." as the decimal point.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "input/sweep.h"
#include "platform/regular_file.h"

namespace vok {

// Longest text of one value and of one results line, terminator included.
inline constexpr std::size_t resultNumberChars = 32;
inline constexpr std::size_t resultsLineChars = 400;

// "%.7g" as described above; writes a terminated text to out and returns its length.
std::size_t formatResultNumber(double value, char* out);
std::string formatResultNumber(double value);

// A frequency in MHz as the whole number of hertz that the results file and
// the CSV write, ties to even.
inline double wholeHertz(double frequencyMhz) {
    return std::nearbyint(frequencyMhz * 1000000.0);
}

// Frequency in MHz as whole hertz with the point six digits from the right
// ("0.050000" for 50 kHz). The hertz value is 64-bit, so frequencies of any
// instrument are written exactly; negative values get a leading "-".
std::size_t formatFrequencyText(double frequencyMhz, char* out);

// One results line with its CR LF; returns its length.
std::size_t formatResultsLine(const Sweep& sweep, int index, char* out);

// `vok --unfit`: a line for every point where no soil fits (soilFits), its
// line number in the results file (1 for the first), a comma and the
// frequency as that line gives it, ending in CR LF ("57,12.680000"); empty
// when some soil fits every point. The results file cannot mark them, and
// zav reads them this way.
std::string unfitPointsText(const Sweep& sweep);

// Writes the lines of all points (nothing when lastIndex is -1) to a file the
// caller opened; false when a write failed.
bool writeResults(std::FILE* file, const Sweep& sweep);

// Creates or replaces the file at path with the results (see replaceFile): a
// regular file (or a new one, or the file a symbolic link names) is written to
// a temporary file beside it and renamed into place, so that a failed write
// never leaves a partial results file and an older one stays as it was; a
// device or a pipe is written directly. A file the user may not write, or one
// in a folder where no file can be created, is not replaced. On failure
// returns false and sets error to one line such as "cannot create 'out.txt':
// Permission denied". `durability`: whether the file is flushed to the disk
// before it takes the old one's place; by default it is, except in the
// temporary directory, where zav's runs leave results it reads once.
bool saveResultsFile(const std::string& path, const Sweep& sweep, std::string& error,
                     Durability durability = Durability::KeptOutsideTemporary);

// The same for a file that must be new (createNewFile): one that exists, or
// appears meanwhile, is left alone and the error says so.
bool saveNewResultsFile(const std::string& path, const Sweep& sweep, std::string& error);

// Creates or replaces the file at path with what `write` writes to it, in the
// same way, flushed to the disk as results are (not in the temporary directory).
bool saveFileContent(const std::string& path, ContentWriter write, const void* content,
                     std::string& error);

}  // namespace vok
