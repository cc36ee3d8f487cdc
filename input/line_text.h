// Lines and numbers of measurement files: reading lines with any line end,
// cleaning a line for its file variant, and taking numbers token by token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "input/sweep.h"

namespace vok {

// Lines longer than this end the load with an error instead of growing the
// buffer without bound (a device or a binary file without line ends).
inline constexpr std::size_t maxLineBytes = std::size_t{1} << 24;

// Bytes a file may go on for without progress (no header line yet, or no new
// data point since the last one) before the load gives up: far above any real
// measurement file (8192 two-port points take some 2 MB), yet reached in well
// under a second on a pipe or device that never ends.
inline constexpr long long maxBytesWithoutProgress = 1LL << 26;

// A text file read in chunks, from a file descriptor or from text held in
// memory. Lines end at LF, CR LF or a lone CR. The chunk buffer of a file is
// allocated on the first open and reused by later ones; text in memory is read
// in place, in chunks of the same size.
struct TextFile {
    int descriptor = -1;
    bool inMemory = false;  // reading `text` rather than a descriptor
    std::string_view text;  // the text in memory, read up to textOffset
    std::size_t textOffset = 0;
    std::string chunk;
    const char* window = nullptr;  // the current chunk: in `chunk`, or in `text`
    std::size_t position = 0;      // next unread byte of the window
    std::size_t filled = 0;        // bytes of the window holding file data
    bool atEnd = true;             // the system reported the end of the file
    bool skipLineFeed = false;     // a CR ended the last line; an LF right after it belongs to it
    int readError = 0;             // errno of a failed read, 0 when none
    bool lineTooLong = false;
    bool noProgress = false;  // maxBytesWithoutProgress passed since progressMark
    long long bytesRead = 0;
    long long progressMark = 0;  // bytes consumed when the reader last made progress
};

// Opens for reading; false with errno set when the file cannot be opened or is
// a directory. Never blocks on a named pipe without a writer.
bool openTextFile(TextFile& file, const char* path);
// Opens text held in memory, which must outlive the reading; read like a file
// of these bytes.
void openTextInMemory(TextFile& file, std::string_view text);
void closeTextFile(TextFile& file);

// The next line without its line end, into `line` (whose capacity is kept).
// False when no line is left, after a read error, when the line exceeds
// maxLineBytes, or when the line ends more than maxBytesWithoutProgress bytes
// after progressMark (readError / lineTooLong / noProgress tell which).
bool readTextLine(TextFile& file, std::string& line);

// Bytes of the file taken so far, up to the end of the last line returned.
long long bytesConsumed(const TextFile& file);
// Notes that the reader got what it reads for (a header, a point): the bound
// of readTextLine counts from here.
void markProgress(TextFile& file);

// Cleans a line in place for the file variant and classifies it: -1 data line,
// 0 blank line, > 0 comment line (its length without trailing blanks).
// Touchstone: tab -> blank, comma -> point (decimal comma). Tables: tab and
// comma -> blank. A "!" in the first position makes a comment line; a later
// "!" cuts the line there.
int cleanLine(std::string& line, FileVariant variant);

// The number at the start of the line's remaining text (0 when there is none)
// after leading blanks: sign, digits, fraction, exponent with E or D. A number
// may start with its point (".95"). The whole first token is then blanked out,
// even when only its beginning was a number ("100mm" gives 100).
double takeNumber(std::string& line);

// The same reading from `position` on, leaving the line as it is: position
// moves to the end of the token. Reading a line's numbers in turn this way
// gives what repeated takeNumber(line) calls give.
double takeNumber(const std::string& line, std::size_t& position);

// ASCII letters a ... z to capitals, in place.
void capitalise(std::string& line);

}  // namespace vok
