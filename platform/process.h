// Starting another program directly with an argument vector (never through a
// shell, so an argument with blanks or shell characters stays one argument).
#pragma once

#include <string>
#include <vector>

namespace vok {

// Starts `program` with `arguments` (arguments[0] is the program's own name),
// with standard input, output and error on /dev/null and the default signal
// handling, and waits for it. Returns its exit code, or -1 when it could not
// be started or was ended by a signal.
int runProgramQuietly(const std::string& program, const std::vector<std::string>& arguments);

// Replaces the running program by `program` with main's arguments (argv[0]
// becomes the program's path; the rest is passed as it is): the same process,
// terminal, open files and signal settings. Returns only when the program
// could not be started, with the errno of the failure.
int replaceProcess(const std::string& program, int argc, char** argv);

}  // namespace vok
