// Measurement files as anyone may hand them to vok: the input's first byte
// picks the file name's extension (.s1p, .s2p, .csv), the component display,
// whether the load is fresh (dimensions line taken) and the probe; the rest up
// to the first NUL byte is the measurement file, and what follows a NUL is its
// companion ".cm" file. A second load then reloads with the common-mode
// setting switched, as the panel's right click does. An input holding a NUL is
// also loaded whole, NULs and all, as one file without a companion (binary
// files, text in wide encodings).
//
// Checked: no crash, hang or leak, at most 8192 points, permittivity and
// conductivity finite within 0 ... 9999.9, loss tangent and skin depth within
// +-9999.9, every results line within its buffer; a load that names a failure
// leaves the table empty (no partial file as a success); a binary file (a NUL
// before the first point) loads nothing; and the console panel draws the
// loaded sweep.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_files.h"
#include "input/measurement_reader.h"
#include "tests/support/typical_probe.h"
#include "vok/panel.h"
#include "vok/results_file.h"

using namespace vok;

namespace {

const FuzzDirectory directory;

void check(bool condition) {
    if (!condition) std::abort();
}

void checkSweep(const Sweep& sweep) {
    check(sweep.lastIndex >= -1 && sweep.lastIndex < sweepCapacity);
    char line[resultsLineChars];
    for (int i = 0; i <= sweep.lastIndex; ++i) {
        for (const float value : {sweep.permittivity[i], sweep.conductivity[i]}) {
            check(std::isfinite(value) && value >= 0 && value <= 9999.9f);
        }
        for (const float value : {sweep.lossTangent[i], sweep.skinDepth[i]}) {
            check(std::isfinite(value) && std::fabs(value) <= 9999.9f);
        }
        check(formatResultsLine(sweep, i, line) < resultsLineChars);
    }
}

// The typical probe with trims for the common-mode companion file.
ProbeGeometry trimmedProbe() {
    ProbeGeometry g = typicalProbe();
    g.cmGainStep = 3;
    g.cmPhaseStep = -5;
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned selector = data[0];
    const std::string measurementPath = writeMeasurementInput(directory, data, size);

    // Fresh records for every input, copied rather than allocated: a new
    // 700 kB table per input would spend the time in the system's page faults.
    static const auto pristineSweep = std::make_unique<Sweep>();
    static const auto sweep = std::make_unique<Sweep>();
    *sweep = *pristineSweep;
    auto load = std::make_unique<LoadSettings>();
    auto fit = std::make_unique<FitState>();
    load->measurementPath = measurementPath;
    load->componentMode = static_cast<ComponentMode>(selector / 3 % 3);
    load->loadOrigin =
        selector / 9 % 2 == 0 ? LoadOrigin::FreshTakingDimensions : LoadOrigin::FreshKeepingProbe;
    if (selector / 18 % 2 == 0) load->geometry = trimmedProbe();

    loadMeasurement(*load, *sweep, *fit);
    checkSweep(*sweep);
    check((sweep->lastIndex >= 0) == (load->report.failure == LoadFailure::None));

    // The panel's read-out at a frequency between the points, below or above them.
    static const auto shell = std::make_unique<ShellState>();
    static ConsoleGrid grid;
    shell->load.measurementPath = measurementPath;
    shell->load.geometry = load->geometry;
    shell->load.cmMode = load->cmMode;
    static const float readouts[] = {10.0f, 0.0f, -1.0f, 3.4e38f};
    shell->readoutFrequency = readouts[selector / 72 % 4];
    clampReadoutFrequency(*shell, *sweep);
    drawPanel(*shell, *sweep, grid);

    if (selector / 36 % 2 == 1 && load->cmMode != CmMode::None) {
        load->cmMode = switchedCmMode(load->cmMode);
        load->loadOrigin = static_cast<LoadOrigin>(std::abs(static_cast<int>(load->cmMode)));
        loadMeasurement(*load, *sweep, *fit);
        checkSweep(*sweep);
        check((sweep->lastIndex >= 0) == (load->report.failure == LoadFailure::None));
    }
    ::unlink(measurementPath.c_str());

    if (std::memchr(data + 1, 0, size - 1) != nullptr) {
        static const char* const extensions[] = {".s1p", ".s2p", ".csv"};
        const std::string rawPath = directory.file(std::string("raw") + extensions[selector % 3]);
        writeWhole(rawPath, data + 1, size - 1);
        load->measurementPath = rawPath;
        load->loadOrigin = LoadOrigin::FreshTakingDimensions;
        loadMeasurement(*load, *sweep, *fit);
        checkSweep(*sweep);
        check((sweep->lastIndex >= 0) == (load->report.failure == LoadFailure::None));
        if (load->report.failure == LoadFailure::NotText) check(sweep->lastIndex == -1);
        ::unlink(rawPath.c_str());
    }
    return 0;
}
