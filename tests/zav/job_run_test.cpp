// A job from its measurements to the table, with vok replaced by a fake.
#include "zav/job_run.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zav;

namespace {

struct FakeVok {
    // Exit code and results text per measurement; the last successful run's
    // results are what the results file holds.
    std::map<std::string, std::pair<int, std::string>> runs;
    std::vector<std::string> started;
    std::string resultsFile;
    // Runs that cannot deliver their results for a reason of their own.
    std::map<std::string, std::string> problems;

    int run(const std::string& path, std::string& problem) {
        started.push_back(path);
        resultsFile.clear();  // zav removes the old results before each run
        if (problems.count(path) != 0) {
            problem = problems[path];
            return 1;
        }
        const auto found = runs.find(path);
        if (found == runs.end()) return -1;
        if (found->second.first == 0) resultsFile = found->second.second;
        return found->second.first;
    }
};

// The printed table; `notes` receives the lines for standard error.
std::string runText(const std::string& jobText, FakeVok& vok,
                    std::vector<std::string>* notes = nullptr) {
    JobFile job =
        readJobText(jobText, [&](const std::string& name) { return vok.runs.count(name) != 0; });
    auto buffer = std::make_unique<ResultBuffer>();
    ConsoleLines console(false);
    std::vector<std::string> lines;
    runJob(
        job, [&](const std::string& path, std::string& p) { return vok.run(path, p); },
        [&](ResultBuffer& b) { readResults(vok.resultsFile, b); }, *buffer, console, lines);
    if (notes != nullptr) *notes = lines;
    return console.takeAll();
}

using Notes = std::vector<std::string>;

// The run makes one empty row per listed frequency, in the job's order, even
// when no measurement reaches it.
TEST(JobRun, MakesOneEmptyRowPerFrequency) {
    JobFile job;
    job.frequencies = {0.5f, 12.0f, 1.2f};
    auto buffer = std::make_unique<ResultBuffer>();
    std::vector<FrequencyRow> rows(7);
    const std::string problem = measureJob(
        job, [](const std::string&, std::string&) { return 0; }, [](ResultBuffer&) {}, *buffer,
        rows);
    EXPECT_TRUE(problem.empty());
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].frequency, job.frequencies[i]);
        EXPECT_EQ(rows[i].count, 0);
        EXPECT_EQ(rows[i].minPermittivity, 3.4e38f);
        EXPECT_EQ(rows[i].maxPermittivity, 0.0f);
    }
}

TEST(JobRun, SkipsFailedRunsAndAveragesTheRest) {
    FakeVok vok;
    vok.runs["a.s1p"] = {0, "10.000000,10,10\r\n20.000000,10,10\r\n"};
    vok.runs["crashed.s1p"] = {-1, ""};
    vok.runs["failed.s1p"] = {1, "10.000000,99,99\r\n20.000000,99,99\r\n"};
    vok.runs["b.s1p"] = {0, "10.000000,20,0\r\n20.000000,20,0\r\n"};
    const std::string table = runText("a.s1p 1\ncrashed.s1p\nfailed.s1p\nb.s1p 3\n15\n25\n", vok);
    EXPECT_EQ(vok.started,
              (std::vector<std::string>{"a.s1p", "crashed.s1p", "failed.s1p", "b.s1p"}));
    EXPECT_EQ(table.substr(table.find("Max\n") + 4),
              " 15.0    2    10.0  18.2  20.0     0.0   3.6  10.0\n"
              " 25.0    0\n");
}

TEST(JobRun, RunsThatCouldNotDeliverAreCountedInOneLine) {
    FakeVok vok;
    vok.runs["a.s1p"] = {0, "10.000000,10,10\r\n20.000000,10,10\r\n"};
    vok.runs["full.s1p"] = {0, ""};
    vok.runs["fuller.s1p"] = {0, ""};
    vok.runs["broken.s1p"] = {1, ""};  // the measurement's own fault: nothing to say
    vok.problems["full.s1p"] = "cannot write '/dev/fd/3': File too large";
    vok.problems["fuller.s1p"] = "cannot create '/dev/fd/3': Too many open files";
    Notes notes;
    const std::string table = runText("full.s1p\na.s1p\nbroken.s1p\nfuller.s1p\n15\n", vok, &notes);
    EXPECT_EQ(table.substr(table.find("Max\n") + 4),
              " 15.0    1    10.0  10.0  10.0    10.0  10.0  10.0\n");
    EXPECT_EQ(notes, Notes{"vok could not deliver the results of 2 measurements: cannot write "
                           "'/dev/fd/3': File too large"});

    runText("fuller.s1p\n", vok, &notes);
    EXPECT_EQ(notes, Notes{"vok could not deliver the results of 1 measurement: cannot create "
                           "'/dev/fd/3': Too many open files"});
    runText("a.s1p\nbroken.s1p\n", vok, &notes);
    EXPECT_EQ(notes, Notes{});
}

// A frequency whose measurements all have weight 0 keeps its minimum and
// maximum, and a note after the delivery line says why it has no average.
TEST(JobRun, FrequenciesWithoutAnAverageAreNoted) {
    FakeVok vok;
    vok.runs["a.s1p"] = {0, "10.000000,10,10\r\n20.000000,10,10\r\n"};
    vok.runs["b.s1p"] = {0, "10.000000,20,20\r\n40.000000,20,20\r\n"};
    vok.runs["full.s1p"] = {0, ""};
    vok.problems["full.s1p"] = "cannot write '/dev/fd/3': File too large";
    Notes notes;
    const std::string table = runText("a.s1p 0\nb.s1p 2\nfull.s1p\n15\n30\n", vok, &notes);
    EXPECT_EQ(table.substr(table.find("Max\n") + 4),
              " 15.0    2    10.0  20.0  20.0    10.0  20.0  20.0\n"
              " 30.0    1    20.0  20.0  20.0    20.0  20.0  20.0\n");
    runText("a.s1p 0\nb.s1p 0\nfull.s1p\n15\n30\n", vok, &notes);
    EXPECT_EQ(notes, (Notes{"vok could not deliver the results of 1 measurement: cannot write "
                            "'/dev/fd/3': File too large",
                            "15 MHz: no average, since the weights of its measurements sum to 0",
                            "30 MHz: no average, since the weights of its measurements sum to 0"}));
}

TEST(JobRun, LimitsPrintTheirMessageAndRunNothing) {
    FakeVok vok;
    vok.runs["a.s1p"] = {0, ""};
    std::string files;
    for (int i = 0; i <= maxFiles; ++i) files += "a.s1p\n";
    EXPECT_EQ(runText(files, vok), "Too many files\n");
    std::string frequencies;
    for (int i = 0; i <= maxFrequencies; ++i) frequencies += "5\n";
    EXPECT_EQ(runText("a.s1p\n" + frequencies, vok), "Too many frequencies\n");
    EXPECT_TRUE(vok.started.empty());
}

TEST(JobRun, RunsMeasurementsEvenWithoutFrequencies) {
    FakeVok vok;
    vok.runs["a.s1p"] = {0, "1,2,3\r\n"};
    EXPECT_EQ(runText("a.s1p\n", vok),
              "\n                Permittivity        Conductivity\n"
              "  MHz    #     Min   Zav   Max     Min   Zav   Max\n");
    EXPECT_EQ(vok.started.size(), 1u);
}

}  // namespace
