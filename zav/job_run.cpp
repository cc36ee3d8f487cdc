// Runs the measurements of a job and prints the table.
#include "zav/job_run.h"

#include <algorithm>
#include <cmath>

#include "zav/notes.h"

namespace zav {

const char* jobLimitMessage(const JobFile& job) {
    if (job.status == JobStatus::TooManyFiles) return "Too many files";
    if (job.status == JobStatus::TooManyFrequencies) return "Too many frequencies";
    return nullptr;
}

std::vector<float> oneTwoFiveSeries(float lowMhz, float highMhz) {
    std::vector<float> series;
    if (!(lowMhz > 0) || !(highMhz >= lowMhz) || !std::isfinite(highMhz)) return series;
    // From the decade below the lowest frequency, so that rounding in log10
    // cannot skip the first value of the span.
    int decade = static_cast<int>(std::floor(std::log10(lowMhz))) - 1;
    for (;; ++decade) {
        for (const int step : {1, 2, 5}) {
            // 10 to a whole power is exact in a double as far as 10^22, and a
            // division keeps 0.2 and 0.5 the floats a job's "0.2" and "0.5" give.
            const double value =
                decade >= 0 ? step * std::pow(10.0, decade) : step / std::pow(10.0, -decade);
            const auto frequency = static_cast<float>(value);
            if (frequency > highMhz) return series;
            if (frequency >= lowMhz) series.push_back(frequency);
            if (static_cast<int>(series.size()) == maxFrequencies) return series;
        }
    }
}

namespace {

// One measurement's results, kept until the rows are known.
struct KeptCurve {
    std::vector<ResultPoint> points;
    std::vector<std::uint8_t> unfit;  // as ResultBuffer::unfit
    float weight = 1;
};

// Where a curve reaches: its first record above 0 MHz to its last; false for
// a curve that has no two such records (it contributes nowhere).
bool curveSpan(const ResultBuffer& buffer, float& lowMhz, float& highMhz) {
    int first = 0;
    while (first <= buffer.lastIndex && !(buffer.points[first].frequency > 0)) ++first;
    if (buffer.lastIndex - first < 1) return false;
    lowMhz = buffer.points[first].frequency;
    highMhz = buffer.points[buffer.lastIndex].frequency;
    return highMhz > lowMhz;
}

}  // namespace

std::string measureJob(const JobFile& job, const RunVok& runVok, const ReadResults& readResults,
                       ResultBuffer& buffer, std::vector<FrequencyRow>& rows, std::string& rowsNote,
                       std::vector<FrequencyRow>* fittedRows) {
    rowsNote.clear();
    rows.assign(job.frequencies.size(), FrequencyRow{});
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].frequency = job.frequencies[i];
    if (fittedRows != nullptr) *fittedRows = rows;
    // Without frequencies the rows come from the measurements' span, so their
    // curves wait until every run has ended (at most maxFiles of them).
    const bool seriesRows = job.frequencies.empty() && !job.entries.empty();
    std::vector<KeptCurve> kept;
    float lowMhz = 0;
    float highMhz = 0;
    int undelivered = 0;
    std::string firstReason;
    std::string problem;
    for (const MeasurementEntry& entry : job.entries) {
        problem.clear();
        const int exitCode = runVok(entry.fileName, problem);
        if (!problem.empty()) {
            if (undelivered++ == 0) firstReason = problem;
            continue;
        }
        if (exitCode != 0) continue;
        readResults(buffer);
        float low = 0;
        float high = 0;
        if (seriesRows && curveSpan(buffer, low, high)) {
            if (kept.empty() || low < lowMhz) lowMhz = low;
            if (kept.empty() || high > highMhz) highMhz = high;
            const ResultPoint* points = buffer.points;
            kept.push_back(
                {std::vector<ResultPoint>(points, points + buffer.lastIndex + 1),
                 std::vector<std::uint8_t>(buffer.unfit, buffer.unfit + buffer.lastIndex + 1),
                 entry.weight});
        }
        if (rows.empty()) continue;
        accumulateMeasurement(rows, buffer, entry.weight);
        if (fittedRows != nullptr) accumulateFittedValues(*fittedRows, buffer, entry.weight);
    }
    if (seriesRows) {
        const std::vector<float> series =
            kept.empty() ? std::vector<float>{} : oneTwoFiveSeries(lowMhz, highMhz);
        rows.assign(series.size(), FrequencyRow{});
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].frequency = series[i];
        if (fittedRows != nullptr) *fittedRows = rows;
        for (const KeptCurve& curve : kept) {
            std::copy(curve.points.begin(), curve.points.end(), buffer.points);
            std::copy(curve.unfit.begin(), curve.unfit.end(), buffer.unfit);
            buffer.lastIndex = static_cast<int>(curve.points.size()) - 1;
            accumulateMeasurement(rows, buffer, curve.weight);
            if (fittedRows != nullptr) accumulateFittedValues(*fittedRows, buffer, curve.weight);
        }
        rowsNote = seriesRowsNote(rows, !kept.empty(), lowMhz, highMhz);
    }
    if (undelivered == 0) return {};
    return "vok could not deliver the results of " + std::to_string(undelivered) +
           (undelivered == 1 ? " measurement: " : " measurements: ") + firstReason;
}

bool runJob(const JobFile& job, const RunVok& runVok, const ReadResults& readResults,
            ResultBuffer& buffer, ConsoleLines& console, std::vector<std::string>& notes,
            TableForm form) {
    notes.clear();
    if (const char* limit = jobLimitMessage(job)) {
        console.print(std::string(limit) + "\n");
        return false;
    }
    std::vector<FrequencyRow> rows;
    std::string rowsNote;
    const std::string deliveryProblem =
        measureJob(job, runVok, readResults, buffer, rows, rowsNote);
    if (!rowsNote.empty()) notes.push_back(rowsNote);
    if (!deliveryProblem.empty()) notes.push_back(deliveryProblem);
    for (std::string& note : missingAverageNotes(rows)) notes.push_back(std::move(note));
    if (form == TableForm::Csv)
        printTableCsv(rows, console);
    else
        printTable(rows, console);
    return true;
}

}  // namespace zav
