// vok.ini: the probe description, window positions, read-out frequency, plot
// window options, saved curves and the last measurement file, kept between
// interactive runs in one small little-endian binary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/probe_geometry.h"
#include "vok/shell_state.h"

namespace vok {

// Longest text the reader accepts for the saved file name, the saved title and
// the measurement path (a Linux path is at most 4096 bytes).
inline constexpr int settingsTextCapacity = 4096;

// The longest file the layout below can hold: the fixed fields, three texts of
// the longest length and the largest snapshot. The reader looks no further.
inline constexpr std::size_t settingsFileCapacity = 1 + probeGeometryBytes + 4 + 4 + 4 + 1 + 1 + 4 +
                                                    4 * 4 + 3 * (4 + settingsTextCapacity) + 4 +
                                                    786436;

// The snapshot sizes that can be stored: 4 + width * height of the four
// screen modes.
bool isSnapshotSize(std::int32_t size);

// The bytes of a settings file being read and how far the reading got. Once a
// read runs past the end, every later read fails, as on a file.
struct SettingsBytes {
    std::string_view bytes;
    std::size_t at = 0;
    bool failed = false;
};

// What a probe block cut short by the end of the file gives: the interactive
// start-up keeps the geometry it had; the batch converter takes the bytes that
// are there, the missing ones zero.
enum class CutProbeBlock { KeepsGeometry, ZeroFilled };

// Reads the version byte and, when it is settingsFormatVersion, the probe
// description that follows it. Returns the version, 0 when the file holds no
// byte.
std::uint8_t readSettingsHead(SettingsBytes& in, ProbeGeometry& geometry,
                              CutProbeBlock cut = CutProbeBlock::KeepsGeometry);

// The head of the settings file at `settingsPath` as the batch converter reads
// it: the version byte (0 when the file cannot be read or is not a regular
// file) and, when that is settingsFormatVersion, the probe description, zero
// filled when cut short; all zero otherwise.
struct SettingsHead {
    std::uint8_t version = 0;
    ProbeGeometry geometry;
};
SettingsHead readSettingsHead(const std::string& settingsPath);

// Reads the fields behind the probe block into `shell`, in file order. The
// stored measurement path is taken only when no file was given on the command
// line; it then becomes a fresh load that keeps the stored probe (loadOrigin -2).
// A field cut off by the end of the file keeps its start value; a text cut off
// is blank-filled to its stored length. A length that cannot be true (negative,
// above settingsTextCapacity, or a snapshot size that no window has) ends the
// reading: what was read stays, the rest keeps its start values. A snapshot
// that is cut off or whose header does not match its size is dropped.
void readSettingsRest(SettingsBytes& in, ShellState& shell, bool measurementGiven);

// Start-up of interactive mode: reads shell.settingsPath (a missing file, one
// that is not a regular file such as a FIFO, or another version gives the
// start defaults), takes the measurement file given
// on the command line (nullptr: none), and sanitises the window positions.
void readStartSettings(ShellState& shell, const char* measurementArgument);

// The defaults of a run without a valid settings file.
void applyStartDefaults(ShellState& shell);
// A console position not above 0 becomes the default corner (x 848, y 400);
// a plot window position below 0 becomes 0 (left where the desktop puts it).
void sanitisePositions(ShellState& shell);
inline constexpr std::int32_t defaultConsolePosition = (400 << 16) | 848;

// The whole file, in the layout above, appended to `out`.
void writeSettings(std::string& out, const ShellState& shell);
// Writes shell.settingsPath through a temporary file beside it, flushed to the
// disk, and a rename (see replaceFile), so that an interrupted save or a power
// cut leaves the old file whole. A settings file the user may not write (mode
// 0444), or one that is not a regular file, is left alone; a symbolic link is
// followed and the file it names replaced, its mode kept. False when nothing
// was saved; the state is then lost silently, as there is nowhere to report it.
bool saveSettings(const ShellState& shell);

}  // namespace vok
