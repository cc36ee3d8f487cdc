// The wording of zav's notes on standard error.
#include "zav/notes.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/printable_name.h"

namespace zav {

namespace {

// The shortest text that reads back as the frequency, as the job wrote it
// ("0.5", "100.5").
std::string frequencyText(float frequency) {
    // 32 bytes hold any float's shortest text, so `to_chars` never runs out of room.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, frequency);
    return std::string(text, result.ptr);
}

}  // namespace

// Gives one note per recorded ignored line; a line cut short ends in "'...". A count covers any
// lines beyond those recorded: 1 gives "1 more line is", and 3 gives "3 more lines are".
std::vector<std::string> jobLineNotes(const JobFile& job) {
    std::vector<std::string> notes;
    for (const IgnoredLine& line : job.ignoredLines) {
        notes.push_back("line " + std::to_string(line.number) + ": '" + printableName(line.text) +
                        (line.cut ? "'... " : "' ") + "is neither a file here nor a frequency");
    }
    if (job.moreIgnoredLines > 0) {
        notes.push_back(std::to_string(job.moreIgnoredLines) +
                        (job.moreIgnoredLines == 1 ? " more line is" : " more lines are") +
                        " neither a file here nor a frequency");
    }
    return notes;
}

std::vector<std::string> vokRunNotes(std::string_view measurement, int exitCode, int endSignal,
                                     std::string_view messages, std::string_view unfitNote) {
    const std::string name = printableName(measurement);
    std::vector<std::string> notes;
    while (!messages.empty()) {
        // `min` turns `npos` into the size, so a last line without '\n' is still taken whole.
        const std::size_t end = std::min(messages.find('\n'), messages.size());
        std::string_view line = messages.substr(0, end);
        // Skips the '\n' too, but never past the end when the last line has none.
        messages.remove_prefix(std::min(end + 1, messages.size()));
        // Strips the '\r' of a CRLF ending.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 5) == "vok: ") line.remove_prefix(5);
        // vok's count of the points where no soil fits (batch.cpp), which
        // zav says with the rows they enter.
        if (!unfitNote.empty() && line.substr(0, 32) == "no soil fits the measurement at ")
            line = unfitNote;
        // Blank lines, including those that held only "vok: ", give no note.
        if (!line.empty()) notes.push_back(name + ": " + printableName(line));
    }
    // How vok ended is told with this precedence. A signal comes first, with its description only
    // when `strsignal` gives one. Next comes an unknown end (exit code below 0). Last comes a
    // nonzero exit code, and only when vok said nothing. Exit 0 adds nothing.
    if (endSignal != 0) {
        const char* description = ::strsignal(endSignal);
        notes.push_back(name + ": vok was ended by signal " + std::to_string(endSignal) +
                        (description != nullptr ? std::string(" (") + description + ")" : ""));
    } else if (exitCode < 0) {
        notes.push_back(name + ": zav could not learn how vok ended");
    } else if (exitCode > 0 && notes.empty()) {
        notes.push_back(name + ": vok ended with exit code " + std::to_string(exitCode) +
                        " without saying why");
    }
    return notes;
}

// The word changes with the count: one row gives "the row of 12.7 MHz". An empty list gives "no
// row of the table".
std::string unfitPointsNote(int unfit, int points, const std::vector<float>& spoiledRows) {
    std::string note = "no soil fits at " + std::to_string(unfit) + " of " +
                       std::to_string(points) + " points, which enter ";
    if (spoiledRows.empty()) return note + "no row of the table";
    note += spoiledRows.size() == 1 ? "the row of " : "the rows of ";
    for (std::size_t i = 0; i < spoiledRows.size(); ++i) {
        // Commas separate the frequencies, with " and " before the last: {12.7, 15, 20} gives
        // "12.7, 15 and 20 MHz".
        if (i > 0) note += i + 1 == spoiledRows.size() ? " and " : ", ";
        note += frequencyText(spoiledRows[i]);
    }
    return note + " MHz";
}

std::vector<std::string> missingAverageNotes(const std::vector<FrequencyRow>& rows) {
    std::vector<std::string> notes;
    for (const FrequencyRow& row : rows) {
        // A row without values has no average to miss and is skipped.
        if (row.count == 0) continue;
        if (std::isfinite(averagePermittivity(row)) && std::isfinite(averageConductivity(row)))
            continue;
        notes.push_back(frequencyText(row.frequency) + " MHz: no average, since " +
                        (row.weightSum == 0.0f
                             ? "the weights of its measurements sum to 0"
                             : "the sums of its weights and values are too large"));
    }
    return notes;
}

std::string seriesRowsNote(const std::vector<FrequencyRow>& rows, bool spanKnown, float lowMhz,
                           float highMhz) {
    const std::string lead = "the job lists no frequency";
    // One of four wordings is used: no span known; no 1-2-5 value within the span; a single row;
    // or several rows, named by their first and last frequency.
    if (!spanKnown) return lead + ", and no measurement gave results to choose rows from";
    const std::string span = frequencyText(lowMhz) + " to " + frequencyText(highMhz) + " MHz";
    if (rows.empty())
        return lead + ", and no value of the 1-2-5 series lies within its measurements' span (" +
               span + "); list the frequencies in the job";
    if (rows.size() == 1)
        return lead + ": its row is " + frequencyText(rows.front().frequency) +
               " MHz, the one value of the 1-2-5 series within its measurements' span (" + span +
               ")";
    return lead + ": its rows are the 1-2-5 series from " + frequencyText(rows.front().frequency) +
           " to " + frequencyText(rows.back().frequency) + " MHz, within its measurements' span (" +
           span + ")";
}

}  // namespace zav
