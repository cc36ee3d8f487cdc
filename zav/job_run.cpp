// Runs the measurements of a job and prints the table.
#include "zav/job_run.h"

#include "zav/notes.h"

namespace zav {

const char* jobLimitMessage(const JobFile& job) {
    if (job.status == JobStatus::TooManyFiles) return "Too many files";
    if (job.status == JobStatus::TooManyFrequencies) return "Too many frequencies";
    return nullptr;
}

std::string measureJob(const JobFile& job, const RunVok& runVok, const ReadResults& readResults,
                       ResultBuffer& buffer, std::vector<FrequencyRow>& rows,
                       std::vector<FrequencyRow>* fittedRows) {
    rows.assign(job.frequencies.size(), FrequencyRow{});
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].frequency = job.frequencies[i];
    if (fittedRows != nullptr) *fittedRows = rows;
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
        if (rows.empty()) continue;
        accumulateMeasurement(rows, buffer, entry.weight);
        if (fittedRows != nullptr) accumulateFittedValues(*fittedRows, buffer, entry.weight);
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
    const std::string deliveryProblem = measureJob(job, runVok, readResults, buffer, rows);
    if (!deliveryProblem.empty()) notes.push_back(deliveryProblem);
    for (std::string& note : missingAverageNotes(rows)) notes.push_back(std::move(note));
    if (form == TableForm::Csv)
        printTableCsv(rows, console);
    else
        printTable(rows, console);
    return true;
}

}  // namespace zav
