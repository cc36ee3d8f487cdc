// Reading a measurement file (Touchstone or impedance table, with its optional
// companion ".cm" file) into Sweep, fitting every point on the way.
//
// Variants, told by the header line (the first data line of a known form,
// letter case ignored, leading blanks allowed):
//   "# <unit> <parameter> <RI|MA|DB> R <ohms>"  Touchstone: frequency, S11 [S21 S12 S22];
//                                                the parameter S (or none), or Z or Y;
//                                                only these words may stand on the
//                                                option line, R with one value per port
//   "#FREQ ..." or "\"FREQ ..."                  table: frequency, impedance pair
//                                                (magnitude/angle when the line holds "|")
//   "FREQ(<unit>) ..."                           table: frequency, one ignored number,
//                                                impedance pair
// A Touchstone file is of version 1 unless a "[Version] 2.0" line stands
// before its option line. Version 1: two ports when the file's extension has
// "2" as its second character (".s2p"), Z and Y normalised to R, the data
// end at a falling frequency (a noise block). Version 2: the keyword lines
// after the option line give the port count, the reference impedance, the
// order of a two-port's pairs and its matrix form, Z and Y are in ohms and
// siemens, the data run from "[Network Data]" to "[Noise Data]" or "[End]"
// and a point's pairs may continue on the following lines. Either version:
// one or two ports and one positive reference impedance, else nothing loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/line_text.h"
#include "input/load_modes.h"
#include "input/sweep.h"
#include "model/complex.h"
#include "model/fit.h"
#include "model/probe_geometry.h"

namespace vok {

// Why the last load left the sweep empty.
enum class LoadFailure : std::int8_t {
    None = 0,
    CannotOpen,   // systemError holds errno
    ReadError,    // systemError holds errno; companion says which file
    LineTooLong,  // a line beyond maxLineBytes; companion says which file
    EmptyFile,
    NoHeader,
    CompanionHeaderMissing,  // the companion file has no line equal to the header
    CompanionEndedEarly,     // the companion file ran out of data lines
    NoPoints,
    NoHeaderNearStart,    // maxBytesWithoutProgress bytes without a header line
    NoNewPoint,           // maxBytesWithoutProgress bytes after the last point (or the header)
    UnreadableParameter,  // G or H parameters; parameterLetter says which
    NotText,              // a NUL byte before the first point: a binary file
    TooManyPorts,         // not one or two ports; declaredPorts says how many
    UnusableReference,    // not one positive reference impedance; reference says which
};

// The reference impedance a Touchstone file gives: the values behind R on the
// option line or of a "[Reference]" keyword, one per port, as read. A value
// written "(50+10j)" is complex. Only the first few are kept; count goes on.
struct ReferenceValues {
    static constexpr int kept = 4;
    Complex values[kept] = {};
    int count = 0;
    bool allEqual = true;
};

struct LoadReport {
    LoadFailure failure = LoadFailure::None;
    int systemError = 0;
    bool companion = false;     // the failure concerns the companion file
    char parameterLetter = 0;   // UnreadableParameter: the option line's letter
    double declaredPorts = 0;   // TooManyPorts: the port count the file gives
    ReferenceValues reference;  // UnusableReference: the values the file gives
    // UnusableReference: the first word of a "[Reference]" that is no value
    // (at most 40 bytes and "..."); empty when every word was one.
    std::string unreadableReference;
    // The file holds further points behind the sweepCapacity that were read.
    bool pointsBeyondCapacity = false;
    // Work of the fit over the load, for tests and benchmarks.
    long fitPasses = 0;       // all passes of all points
    long mostFitPasses = 0;   // passes of the hardest point
    long fitEvaluations = 0;  // model evaluations of all points
};

// Files and line buffers of a load, kept between loads so that a load
// allocates nothing per point (and nothing at all once the buffers have grown).
struct LoadBuffers {
    TextFile measurementFile;
    TextFile companionFile;
    std::string line;           // current line of the measurement file
    std::string companionLine;  // current line of the companion file
    std::string header;         // the header line, capitalised, without outer blanks
    bool notText = false;       // a NUL byte came before the first point
};

// The shell values that a load reads and changes. Embedded in the shell's state
// so that the reader never needs the shell itself.
struct LoadSettings {
    std::string measurementPath;  // as given, absolute or relative
    std::string companionPath;    // set by the load when it looks for one
    LoadOrigin loadOrigin = LoadOrigin::FreshTakingDimensions;
    CmMode cmMode = CmMode::None;  // a fresh load sets it from the file
    ComponentMode componentMode = ComponentMode::RealImaginary;
    // False leaves the sweep's curve pairs (the measured quantities the plot
    // window shows) untouched: a batch conversion writes only the fit results.
    bool keepCurves = true;
    ProbeGeometry geometry;

    LoadBuffers buffers;
    LoadReport report;  // outcome of the last load
};

// Re-reads the whole file and refits every point. Leaves sweep.lastIndex at -1
// when nothing could be loaded; load.report then says why.
void loadMeasurement(LoadSettings& load, Sweep& sweep, FitState& fit);

// A measurement and its companion held in memory, read in place of the files.
// The load's measurementPath still names the measurement: its extension gives
// the port count and messages quote it.
struct MeasurementText {
    std::string_view measurement;
    std::optional<std::string_view> companion;  // none: no companion file
};

// loadMeasurement over text in memory, which must outlive the load.
void loadMeasurementText(LoadSettings& load, const MeasurementText& text, Sweep& sweep,
                         FitState& fit);

// One line saying why the last load failed, naming the file, e.g.
// "cannot open 'x.s1p': No such file or directory"; empty after a success.
std::string describeLoadFailure(const LoadSettings& load);

}  // namespace vok
