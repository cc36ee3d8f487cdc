// Job-file lines: weights, measurement files, frequencies and the two limits.
#include "zav/job_file.h"

#include <gtest/gtest.h>

#include <set>

using namespace zav;

namespace {

// Files that "exist" for these tests.
const std::set<std::string> existing = {"data.s1p", "my site; $(touch x).s1p", "100.5", "a b"};

bool fakeExists(const std::string& name) {
    return existing.count(name) != 0;
}

JobFile read(const std::string& text) {
    return readJobText(text, fakeExists);
}

TEST(JobFile, SplitsTheWeightBehindTheFirstPoint) {
    struct Case {
        const char* line;
        const char* text;
        float weight;
    };
    const Case cases[] = {
        {"data.s1p 2", "data.s1p", 2.0f},
        {"data.s1p", "data.s1p", 1.0f},
        {"data.s1p x", "data.s1p", 0.0f},            // not a number: weight 0
        {"\tdata.s1p\t 0.25  ", "data.s1p", 0.25f},  // tabs count as blanks, ends trimmed
        {"data.s1p   -1.5e1xyz", "data.s1p", -15.0f},
        {"data.s1p +3", "data.s1p", 3.0f},
        {"data.s1p nan", "data.s1p", 0.0f},
        {"100.5 2", "100.5", 2.0f},
        {"100 2", "100 2", 1.0f},  // no point: nothing is split off
        {"my site.s1p 2", "my site.s1p", 2.0f},
        {"./dir one/a.s1p 3", "./dir", 0.0f},  // the first blank behind the first point cuts
        {"   ", "", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const JobLine line = splitJobLine(c.line);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.weight, c.weight);
    }
}

TEST(JobFile, ClassifiesLinesFileTestFirst) {
    const JobFile job = read(
        "data.s1p 2\r\n"
        "100.5 2\r"      // an existing file named like a number is a measurement
        "100 2\n"        // neither a file nor a frequency: ignored
        "missing.s1p\n"  // ignored
        "\n"
        "0.5\n"
        "12.\n"
        "1.2.3\n"
        "250.5 2\n"  // a frequency; its weight is dropped
        "my site; $(touch x).s1p\n"
        "1e3\n");  // not digits and points only: ignored
    ASSERT_EQ(job.status, JobStatus::Complete);
    ASSERT_EQ(job.entries.size(), 3u);
    EXPECT_EQ(job.entries[0].fileName, "data.s1p");
    EXPECT_EQ(job.entries[0].weight, 2.0f);
    EXPECT_EQ(job.entries[1].fileName, "100.5");
    EXPECT_EQ(job.entries[2].fileName, "my site; $(touch x).s1p");
    EXPECT_EQ(job.entries[2].weight, 1.0f);
    EXPECT_EQ(job.frequencies, (std::vector<float>{0.5f, 12.0f, 1.2f, 250.5f}));
}

TEST(JobFile, StopsAtTheLimits) {
    std::string files;
    for (int i = 0; i < maxFiles; ++i) files += "data.s1p\n";
    std::string frequencies;
    for (int i = 0; i < maxFrequencies; ++i) frequencies += std::to_string(i + 1) + "\n";

    EXPECT_EQ(read(files).status, JobStatus::Complete);
    EXPECT_EQ(read(files).entries.size(), 100u);
    EXPECT_EQ(read(files + "data.s1p\n").status, JobStatus::TooManyFiles);
    EXPECT_EQ(read(frequencies).status, JobStatus::Complete);
    EXPECT_EQ(read(frequencies + "7\n").status, JobStatus::TooManyFrequencies);
    // The limit is checked before a line is found to be no frequency.
    EXPECT_EQ(read(frequencies + "100 2\n").status, JobStatus::TooManyFrequencies);
    EXPECT_EQ(read(frequencies + "data.s1p\n").status, JobStatus::Complete);
}

TEST(JobFile, TheFolderItsNamesAreRelativeTo) {
    struct Case {
        const char* jobPath;
        const char* folder;
    };
    const Case cases[] = {
        {"site.zav", ""},       // double-clicked: the job's folder is the working folder
        {"./site.zav", ""},     // the same
        {".//./site.zav", ""},  // the same
        {"work/site.zav", "work/"}, {"./work/site.zav", "./work/"},
        {"../site.zav", "../"},     {"/data/2026/site.zav", "/data/2026/"},
        {"/site.zav", "/"},         {"a b/-x.zav", "a b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobPath);
        EXPECT_EQ(jobFolderOf(c.jobPath), c.folder);
    }
}

}  // namespace
