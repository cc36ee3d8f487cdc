// vok.ini as found on disk: any bytes, read the way interactive start-up reads
// them (head, then the rest, with and without a measurement file on the
// command line). What was read is written back and read again: a settings file
// that vok wrote must read back to the same state.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "vok/settings_file.h"

using namespace vok;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void checkSame(const ShellState& a, const ShellState& b) {
    check(std::memcmp(&a.load.geometry, &b.load.geometry, sizeof a.load.geometry) == 0);
    check(a.consoleWindowPosition == b.consoleWindowPosition);
    check(a.view.plotWindowPosition == b.view.plotWindowPosition);
    check(sameBits(a.readoutFrequency, b.readoutFrequency));
    check(a.view.screenMode == b.view.screenMode && a.view.gridMode == b.view.gridMode);
    check(a.saved.savedPlotCode == b.saved.savedPlotCode);
    check(sameBits(a.saved.savedValueLow, b.saved.savedValueLow));
    check(sameBits(a.saved.savedValueHigh, b.saved.savedValueHigh));
    check(sameBits(a.saved.savedStartFrequency, b.saved.savedStartFrequency));
    check(sameBits(a.saved.savedEndFrequency, b.saved.savedEndFrequency));
    check(a.saved.savedFileName == b.saved.savedFileName &&
          a.saved.savedTitle == b.saved.savedTitle);
    check(a.saved.savedImageSize == b.saved.savedImageSize &&
          a.saved.overlayState == b.saved.overlayState);
    check(std::memcmp(a.saved.savedImage, b.saved.savedImage,
                      static_cast<std::size_t>(a.saved.savedImageSize)) == 0);
    check(a.load.measurementPath == b.load.measurementPath);
}

// Fresh states for every reading, copied rather than allocated: a new state
// with its snapshot buffer per input would spend the time in page faults.
const ShellState& pristine() {
    static const auto state = std::make_unique<ShellState>();
    return *state;
}

void readAll(ShellState& shell, const std::string& bytes, bool measurementGiven) {
    shell = pristine();
    if (measurementGiven) shell.load.measurementPath = "given.s1p";
    SettingsBytes in{bytes};
    shell.settingsVersion = readSettingsHead(in, shell.load.geometry);
    if (shell.settingsVersion == settingsFormatVersion)
        readSettingsRest(in, shell, measurementGiven);
    check(shell.saved.savedImageSize == 0 || isSnapshotSize(shell.saved.savedImageSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto first = std::make_unique<ShellState>();
    static const auto second = std::make_unique<ShellState>();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const bool given : {false, true}) {
        readAll(*first, bytes, given);
        if (first->settingsVersion != settingsFormatVersion) continue;
        std::string out;
        writeSettings(out, *first);
        readAll(*second, out, given);
        checkSame(*first, *second);
    }
    return 0;
}
