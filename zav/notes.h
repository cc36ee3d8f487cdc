// What zav says on standard error about a job, worded in one place: the lines
// it could not use, the measurements that vok could not convert or in which
// no soil fits some points, and the frequencies left without an average. Each
// note is one line, without "zav: " in front and without a line end (names and
// vok's words shown with printableName); the table and the exit code stay as
// they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zav/averaging.h"
#include "zav/job_file.h"

namespace zav {

// "line 1: 'nort.s1p' is neither a file here nor a frequency" for every line
// the job named (JobFile::ignoredLines), and a count of the rest.
std::vector<std::string> jobLineNotes(const JobFile& job);

// What vok said about `measurement` (the name zav handed it), one note per
// line of its messages without their "vok: ": for a run that delivered
// results, what it says about them ("north.s1p: 'north.s1p' holds more than
// 8192 points; the first 8192 are converted"); for one that did not, its reason, or how it ended
// when it gave none. `exitCode` -1: ended by `endSignal` (0: its end unknown).
// `unfitNote` (unfitPointsNote), when not empty, takes the place of vok's own
// count of the points where no soil fits.
std::vector<std::string> vokRunNotes(std::string_view measurement, int exitCode, int endSignal,
                                     std::string_view messages, std::string_view unfitNote = {});

// At how many of a measurement's points no soil fits, and the rows of the
// table whose values rest on them (`spoiledRows`, frequencies in MHz): "no
// soil fits at 2 of 101 points, which enter the rows of 12.7 and 15 MHz".
std::string unfitPointsNote(int unfit, int points, const std::vector<float>& spoiledRows);

// One note for every row whose measurements give no average (their weights
// sum to 0): the table leaves those cells blank.
std::vector<std::string> missingAverageNotes(const std::vector<FrequencyRow>& rows);

// The note of a job that lists no frequency and so got the rows of the 1-2-5
// series within its measurements' span, lowMhz to highMhz (`spanKnown`: some
// measurement gave a curve of two records or more).
std::string seriesRowsNote(const std::vector<FrequencyRow>& rows, bool spanKnown, float lowMhz,
                           float highMhz);

}  // namespace zav
