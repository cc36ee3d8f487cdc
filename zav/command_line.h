// zav's command line, read into what to do: the table of a job (or the help
// screen without one), its CSV, its picture or its NEC ground cards, the usage
// text or the version, or a slip that ends zav with one line.
#pragma once

#include <string>

#include "common/nec_cards.h"
#include "zav/job_report.h"

namespace zav {

using namespace vok;

enum class ZavMode { Table, Csv, Picture, Nec, Usage, Version, Mistake };

struct ZavCommand {
    ZavMode mode = ZavMode::Table;
    std::string jobPath;        // empty: none (the table form shows its help screen)
    std::string picturePath;    // --png, --svg, --pdf
    JobPictureOptions picture;  // their format, style, size and frequency axis
    std::string necOutputPath;  // --nec; empty: standard output
    NecGround necGround = NecGround::SommerfeldNorton;  // --nec --ground 0|2
    std::string dimensions;  // --dimensions TEXT, handed to every vok run; empty: none
    // Mistake: the line for standard error (without "zav: " and line end) and
    // the exit code: 2 for an option that is none of zav's, 1 for a form
    // missing its files.
    std::string mistake;
    int exitCode = 0;
};

// -h and --help, -V and --version are answered wherever they stand; any
// other argument that starts with "-" (but "-" itself) must be one of --csv,
// --png, --svg, --pdf (with --style, --size, --log, --linear), --nec,
// --ground 0|2 (with --nec) and --dimensions TEXT (or --dimensions=TEXT), in
// any place; "--" ends the options, so that the names behind it may start
// with "-". The names then make the form: JOB_FILE (or none), --csv JOB_FILE,
// --png|--svg|--pdf JOB_FILE OUT, --nec JOB_FILE [OUT.nec].
ZavCommand readCommandLine(int argc, const char* const* argv);

}  // namespace zav
