// The README's quick start shows what scripts/demo.sh prints: the first lines
// of vok's results for examples/probe.s1p and zav's table for the example job.
// The built programs are run on the examples the same way and their output
// compared with the README's text, so that the two cannot drift apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

// The indented lines of the README's block behind the line "    $ command",
// up to the next "    $ " line or the end of the block, without their
// four blanks.
std::string readmeOutput(const std::string& readme, const std::string& command) {
    const std::string start = "    $ " + command + "\n";
    std::size_t at = readme.find(start);
    if (at == std::string::npos) return "(no line '" + command + "' in the README)";
    at += start.size();
    std::string output;
    std::istringstream lines(readme.substr(at));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    $ ", 0) == 0) break;
        if (!line.empty() && line.rfind("    ", 0) != 0) break;  // the block has ended
        output += (line.empty() ? line : line.substr(4)) + "\n";
    }
    while (output.size() >= 2 && output.compare(output.size() - 2, 2, "\n\n") == 0)
        output.pop_back();
    return output;
}

TEST(ReadmeExample, TheQuickStartShowsWhatTheProgramsPrint) {
    const std::string source = VOK_SOURCE_DIR;
    const std::string readme = readFileText(source + "/README.md");
    ASSERT_FALSE(readme.empty());
    TempDir dir;
    for (const char* name :
         {"probe.s1p", "site.zav", "north.s1p", "south.s1p", "east.s1p", "west.csv"})
        std::filesystem::copy_file(source + "/examples/" + name, dir.file(name));

    const ProgramRun vok = runProgram(VOK_PROGRAM, {"probe.s1p", "probe.txt"}, dir.path());
    ASSERT_EQ(vok.exitCode, 0) << vok.standardError;
    EXPECT_EQ(vok.standardOutput + vok.standardError,
              readmeOutput(readme, "build-demo/vok/vok examples/probe.s1p build-demo/probe.txt"));
    std::string firstLines;
    std::istringstream results(readFileText(dir.file("probe.txt")));
    std::string line;
    for (int n = 0; n < 3 && std::getline(results, line); ++n)
        firstLines += line.substr(0, line.find('\r')) + "\n";
    EXPECT_EQ(firstLines, readmeOutput(readme, "head -n 3 build-demo/probe.txt"));

    const ProgramRun zav = runProgram(ZAV_PROGRAM, {"site.zav"}, dir.path());
    ASSERT_EQ(zav.exitCode, 0) << zav.standardError;
    EXPECT_EQ(zav.standardOutput,
              readmeOutput(readme, "cd build-demo/site && ../zav/zav site.zav"));
}

}  // namespace
