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
    std::string rowsNote;
    const std::string problem = measureJob(
        job, [](const std::string&, std::string&) { return 0; }, [](ResultBuffer&) {}, *buffer,
        rows, rowsNote);
    EXPECT_TRUE(problem.empty());
    EXPECT_TRUE(rowsNote.empty());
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

    runText("fuller.s1p\n15\n", vok, &notes);
    EXPECT_EQ(notes, Notes{"vok could not deliver the results of 1 measurement: cannot create "
                           "'/dev/fd/3': Too many open files"});
    runText("a.s1p\nbroken.s1p\n15\n", vok, &notes);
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

// A job that lists measurements but no frequency gets the rows of the 1-2-5
// series within its measurements' span, edges included, and one note; a
// measurement whose run failed or that has a single record adds no span.
TEST(JobRun, AJobWithoutFrequenciesGetsTheOneTwoFiveSeriesWithinItsSpan) {
    FakeVok vok;
    vok.runs["a.s1p"] = {0, "1.000000,10,10\r\n20.000000,20,20\r\n"};
    vok.runs["b.s1p"] = {0, "0.500000,30,30\r\n8.000000,30,30\r\n"};
    vok.runs["failed.s1p"] = {1, "0.100000,99,99\r\n100.000000,99,99\r\n"};
    vok.runs["single.s1p"] = {0, "1,2,3\r\n"};
    vok.runs["narrow.s1p"] = {0, "1.100000,5,5\r\n1.900000,5,5\r\n"};
    vok.runs["one.s1p"] = {0, "3.000000,5,5\r\n8.000000,5,5\r\n"};
    const std::string headings =
        "\n                Permittivity        Conductivity\n"
        "  MHz    #     Min   Zav   Max     Min   Zav   Max\n";
    const struct {
        const char* job;
        const char* rows;
        const char* note;
    } cases[] = {
        {"a.s1p\nfailed.s1p\nb.s1p\nsingle.s1p\n",
         " .500    1    30.0  30.0  30.0    30.0  30.0  30.0\n"
         "  1.0    2    10.0  20.0  30.0    10.0  20.0  30.0\n"
         "  2.0    2    10.5  20.3  30.0    10.5  20.3  30.0\n"
         "  5.0    2    12.1  21.1  30.0    12.1  21.1  30.0\n"
         " 10.0    1    14.7  14.7  14.7    14.7  14.7  14.7\n"
         " 20.0    1    20.0  20.0  20.0    20.0  20.0  20.0\n",
         "the job lists no frequency: its rows are the 1-2-5 series from 0.5 to 20 MHz, within its "
         "measurements' span (0.5 to 20 MHz)"},
        {"one.s1p\n", "  5.0    1     5.0   5.0   5.0     5.0   5.0   5.0\n",
         "the job lists no frequency: its row is 5 MHz, the one value of the 1-2-5 series within "
         "its measurements' span (3 to 8 MHz)"},
        {"narrow.s1p\n", "",
         "the job lists no frequency, and no value of the 1-2-5 series lies within its "
         "measurements' span (1.1 to 1.9 MHz); list the frequencies in the job"},
        {"single.s1p\nfailed.s1p\n", "",
         "the job lists no frequency, and no measurement gave results to choose rows from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        Notes notes;
        EXPECT_EQ(runText(c.job, vok, &notes), headings + c.rows);
        EXPECT_EQ(notes, Notes{c.note});
    }
    // A job that lists frequencies keeps them, and says nothing of rows.
    Notes notes;
    EXPECT_EQ(runText("one.s1p\n4\n", vok, &notes),
              headings + "  4.0    1     5.0   5.0   5.0     5.0   5.0   5.0\n");
    EXPECT_EQ(notes, Notes{});
}

TEST(JobRun, TheOneTwoFiveSeriesIsTheFloatsAJobWouldList) {
    using Series = std::vector<float>;
    EXPECT_EQ(oneTwoFiveSeries(0.3f, 30.0f), (Series{0.5f, 1, 2, 5, 10, 20}));
    EXPECT_EQ(oneTwoFiveSeries(0.002f, 0.02f), (Series{0.002f, 0.005f, 0.01f, 0.02f}));
    EXPECT_EQ(oneTwoFiveSeries(1000.0f, 1000.0f), (Series{1000}));
    EXPECT_EQ(oneTwoFiveSeries(0.0f, 10.0f), Series{});
    EXPECT_EQ(oneTwoFiveSeries(5.0f, 4.0f), Series{});
    // A span no measurement has: capped at the job's limit of frequencies.
    const Series wide = oneTwoFiveSeries(1e-30f, 3e38f);
    ASSERT_EQ(static_cast<int>(wide.size()), maxFrequencies);
    EXPECT_EQ(wide.front(), 1e-30f);
}

}  // namespace
