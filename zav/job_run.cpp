// Runs the measurements of a job and prints the table.
#include "zav/job_run.h"

bool runJob(JobFile& job, const RunVok& runVok, const ReadResults& readResults,
            ResultBuffer& buffer, ConsoleLines& console, bool csv) {
    if (job.status == JobStatus::TooManyFiles) {
        console.print("Too many files\n");
        return false;
    }
    if (job.status == JobStatus::TooManyFrequencies) {
        console.print("Too many frequencies\n");
        return false;
    }
    for (const MeasurementEntry& entry : job.entries) {
        if (runVok(entry.fileName) != 0) continue;
        readResults(buffer);
        if (!job.rows.empty()) accumulateMeasurement(job.rows, buffer, entry.weight);
    }
    if (csv)
        printTableCsv(job.rows, console);
    else
        printTable(job.rows, console);
    return true;
}
