// A vok that is killed while zav waits for it (out of memory, a user's kill)
// may leave a partial results file behind. zav skips that measurement, never
// reads what the dead run left, and still prints the table of the others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_files.h"

namespace {

// Stands in for vok beside a copy of zav in the working directory: killed
// runs write the start of a results file and die by SIGKILL.
const char* const fakeVok =
    "#!/bin/sh\n"
    "case \"$1\" in\n"
    "  *killed*) printf '1.000000,50,50\\r\\n100.000000,5' > \"$2\"; kill -KILL $$ ;;\n"
    "  *) printf '1.000000,10,20\\r\\n100.000000,10,20\\r\\n' > \"$2\" ;;\n"
    "esac\n";

TEST(KilledVok, TheKilledMeasurementIsSkippedAndTheTableStillPrinted) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("vok"), fakeVok));
    ASSERT_EQ(::chmod(dir.file("vok").c_str(), 0755), 0);
    ASSERT_TRUE(writeFileText(dir.file("zav"), readFileText(ZAV_PROGRAM)));
    ASSERT_EQ(::chmod(dir.file("zav").c_str(), 0755), 0);
    for (const char* name : {"killed-first.s1p", "good.s1p", "killed-after.s1p"}) {
        ASSERT_TRUE(writeFileText(dir.file(name), "# MHz S RI R 50\n1 0.5 0\n"));
    }
    ASSERT_TRUE(
        writeFileText(dir.file("site.zav"), "killed-first.s1p\ngood.s1p\nkilled-after.s1p\n10\n"));

    const ProgramRun run = runProgram(dir.file("zav"), {"site.zav"}, dir.path());

    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    // One measurement counted, with the good run's values as minimum, average
    // and maximum; nothing of the killed runs' 50s.
    EXPECT_NE(run.standardOutput.find(" 10.0    1    10.0  10.0  10.0    20.0  20.0  20.0"),
              std::string::npos)
        << run.standardOutput;
    EXPECT_EQ(run.standardOutput.find("50"), std::string::npos) << run.standardOutput;
    EXPECT_FALSE(fileExists(dir.file("zav.tmp")));
}

}  // namespace
