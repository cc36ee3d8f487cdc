// What zav writes on standard error about a job: the job's unusable lines,
// vok's words about each measurement, one line each.
#include "zav/notes.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

using namespace zav;

namespace {

using Notes = std::vector<std::string>;

TEST(Notes, NameEveryUnusableJobLineWithItsNumber) {
    std::string text =
        "nort.s1p\n"   // 1: a misspelt measurement
        "\n"           // 2: empty lines count, and are not named
        "north.s1p\n"  // 3
        "100 2\r\n"    // 4: no point, so no weight: no frequency either
        "10\n"         // 5
        "\t1e3 \n"     // 6: tabs and blanks at the ends go
        "bad\x1b[2Jname\n" +
        std::string(300, 'x') + "\n";  // 7, 8
    const JobFile job =
        readJobText(text, [](const std::string& name) { return name == "north.s1p"; });
    EXPECT_EQ(jobLineNotes(job),
              (Notes{"line 1: 'nort.s1p' is neither a file here nor a frequency",
                     "line 4: '100 2' is neither a file here nor a frequency",
                     "line 6: '1e3' is neither a file here nor a frequency",
                     "line 7: 'bad\\x1b[2Jname' is neither a file here nor a frequency",
                     "line 8: '" + std::string(200, 'x') +
                         "'... is neither a file here nor a frequency"}));

    // Past the first hundred they are counted.
    std::string junk;
    // 250 unusable lines: the first 100 get a note each and the other 250 − 100 = 150 share one
    // last note, 101 notes in all.
    for (int i = 0; i < 250; ++i) junk += "junk\n";
    const Notes many = jobLineNotes(readJobText(junk, [](const std::string&) { return false; }));
    ASSERT_EQ(many.size(), 101u);
    EXPECT_EQ(many[99], "line 100: 'junk' is neither a file here nor a frequency");
    EXPECT_EQ(many[100], "150 more lines are neither a file here nor a frequency");
}

// vokRunNotes turns vok's standard error for one measurement into notes: each nonempty line loses
// its 'vok: ' prefix and gains the measurement's name, a CR before the newline and a last line
// without one are handled, and with no words a nonzero exit code or a signal is named instead;
// exit code 0 with no words gives no note.
TEST(Notes, PassOnWhatVokSaysAboutEachMeasurement) {
    struct Case {
        const char* what;
        int exitCode;
        int endSignal;
        std::string messages;
        Notes notes;
    };
    const Case cases[] = {
        {"converted, all points fitted", 0, 0, "", {}},
        {"converted, some points where no soil fits",
         0,
         0,
         "vok: no soil fits the measurement at 201 of 201 points\n",
         {"north.s1p: no soil fits the measurement at 201 of 201 points"}},
        {"not converted, with vok's reason",
         1,
         0,
         "vok: no header line in 'north.s1p'\n",
         {"north.s1p: no header line in 'north.s1p'"}},
        {"two lines, one without its end, CR LF",
         1,
         0,
         "vok: first\r\n\nvok: second",
         {"north.s1p: first", "north.s1p: second"}},
        {"no reason given", 3, 0, "", {"north.s1p: vok ended with exit code 3 without saying why"}},
        {"killed", -1, SIGKILL, "", {"north.s1p: vok was ended by signal 9 (Killed)"}},
        {"control characters stay escaped", 1, 0, "vok: a\tb\x7f\n", {"north.s1p: a\\tb\\x7f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vokRunNotes("north.s1p", c.exitCode, c.endSignal, c.messages), c.notes);
    }
    // The measurement's name is escaped too, so a newline in it cannot split the note.
    EXPECT_EQ(vokRunNotes("a\nb.s1p", 1, 0, "vok: no"), Notes{"a\\nb.s1p: no"});
}

// zav says which rows of its table the points where no soil fits enter, in
// place of vok's count.
TEST(Notes, NameTheRowsThatPointsWhereNoSoilFitsEnter) {
    // unfitPointsNote joins the row frequencies as an English list: no row, one row, 'a and b',
    // then commas before the last 'and'; 15.0 prints as 15.
    struct Case {
        std::vector<float> rows;
        const char* note;
    };
    const Case cases[] = {
        {{}, "no soil fits at 2 of 101 points, which enter no row of the table"},
        {{12.7f}, "no soil fits at 2 of 101 points, which enter the row of 12.7 MHz"},
        {{12.7f, 15.0f},
         "no soil fits at 2 of 101 points, which enter the rows of 12.7 and 15 MHz"},
        {{0.5f, 12.7f, 15.0f},
         "no soil fits at 2 of 101 points, which enter the rows of 0.5, 12.7 and 15 MHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(unfitPointsNote(2, 101, c.rows), c.note);
    }
    // Given this note, vokRunNotes puts it in place of vok's 'no soil fits' line and passes vok's
    // other lines on as usual.
    const std::string note = unfitPointsNote(2, 101, {12.7f});
    EXPECT_EQ(vokRunNotes("north.s1p", 0, 0,
                          "vok: 'north.s1p' holds more than 8192 points; the first 8192 are "
                          "converted\nvok: no soil fits the measurement at 2 of 101 points\n",
                          note),
              (Notes{"north.s1p: 'north.s1p' holds more than 8192 points; the first 8192 are "
                     "converted",
                     "north.s1p: " + note}));
}

}  // namespace
