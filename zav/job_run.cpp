// Runs the measurements of a job and prints the table.
#include "zav/job_run.h"

bool runJob(JobFile& job, const RunVok& runVok, const ReadResults& readResults,
            ResultBuffer& buffer, ConsoleLines& console, std::string& deliveryProblem) {
    deliveryProblem.clear();
    if (job.status == JobStatus::TooManyFiles) {
        console.print("Too many files\n");
        return false;
    }
    if (job.status == JobStatus::TooManyFrequencies) {
        console.print("Too many frequencies\n");
        return false;
    }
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
        if (!job.rows.empty()) accumulateMeasurement(job.rows, buffer, entry.weight);
    }
    printTable(job.rows, console);
    if (undelivered > 0) {
        deliveryProblem = "vok could not deliver the results of " + std::to_string(undelivered) +
                          (undelivered == 1 ? " measurement: " : " measurements: ") + firstReason;
    }
    return true;
}
