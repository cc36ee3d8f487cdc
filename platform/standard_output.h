// Standard output as the programs end: a table, CSV, a picture, results or the
// help text sent there (zav job.zav > file, vok --csv a.s1p | ...) either all
// arrived or the run says so, in one line and with exit code 1, instead of
// ending as a success beside an empty or cut file on a full disk.
#pragma once

#include <string_view>

namespace vok {

// Writes all of text to standard output (descriptor 1), however many writes
// that takes. False when a write failed; the first failure is kept for
// finishStandardOutput, which reports it.
bool writeStandardOutput(std::string_view text);

// What every run of vok and zav ends with: flushes what stdio still holds for
// standard output and closes it, since some file systems (NFS, a quota) report
// a full disk only then. Returns `code` when everything written there arrived;
// otherwise writes "PROGRAM: cannot write the standard output: REASON" on
// standard error and returns 1. A failure the program met and reported itself
// (vok --csv names it at once) is not kept, so it is not reported twice.
int finishStandardOutput(const char* program, int code);

}  // namespace vok
