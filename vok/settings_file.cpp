#include "vok/settings_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/regular_file.h"

namespace vok {

namespace {

// Reads `size` bytes; false when the file ends first. As with a file, the
// bytes that are there are taken even then, and every later read fails.
bool readExactly(SettingsBytes& in, void* out, std::size_t size) {
    if (in.failed) return false;
    const std::size_t available = std::min(size, in.bytes.size() - in.at);
    std::memcpy(out, in.bytes.data() + in.at, available);
    in.at += available;
    in.failed = available < size;
    return !in.failed;
}

bool readInt32(SettingsBytes& in, std::int32_t& value) {
    unsigned char bytes[4];
    if (!readExactly(in, bytes, 4)) return false;
    value = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

bool readFloat(SettingsBytes& in, float& value) {
    std::int32_t bits = 0;
    if (!readInt32(in, bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
}

bool readInt8(SettingsBytes& in, std::int8_t& value) {
    char byte = 0;
    if (!readExactly(in, &byte, 1)) return false;
    value = static_cast<std::int8_t>(byte);
    return true;
}

enum class TextRead { Whole, Cut, Unsound };

// A length-prefixed text. A length of 0 is an empty text; the bytes that the
// file does not hold are blanks.
TextRead readText(SettingsBytes& in, std::string& text) {
    std::int32_t length = 0;
    if (!readInt32(in, length)) return TextRead::Cut;
    if (length < 0 || length > settingsTextCapacity) return TextRead::Unsound;
    text.assign(static_cast<std::size_t>(length), ' ');
    if (length == 0) return TextRead::Whole;
    return readExactly(in, text.data(), static_cast<std::size_t>(length)) ? TextRead::Whole
                                                                          : TextRead::Cut;
}

void writeInt32(std::string& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8),
                           static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
    out.append(bytes, 4);
}

void writeFloat(std::string& out, float value) {
    writeInt32(out, std::bit_cast<std::int32_t>(value));
}

void writeText(std::string& out, const std::string& text) {
    writeInt32(out, static_cast<std::int32_t>(text.size()));
    out += text;
}

// The snapshot header: width * 8 + 1 (one byte per pixel) and the height, as
// two 16-bit values; the size must be 4 + width * height.
bool snapshotHeaderMatches(const std::uint8_t* image, std::int32_t size) {
    const int widthCode = image[0] | image[1] << 8;
    const int height = image[2] | image[3] << 8;
    if (widthCode % 8 != 1) return false;
    return 4 + static_cast<std::int64_t>(widthCode / 8) * height == size;
}

void dropSnapshot(SavedCurves& saved) {
    saved.savedImageSize = 0;
    saved.overlayState = OverlayState::none;
}

}  // namespace

bool isSnapshotSize(std::int32_t size) {
    return size == 196612 || size == 307204 || size == 480004 || size == 786436;
}

std::uint8_t readSettingsHead(SettingsBytes& in, ProbeGeometry& geometry, CutProbeBlock cut) {
    unsigned char version = 0;
    if (!readExactly(in, &version, 1)) return 0;
    if (version != settingsFormatVersion) return version;
    // A cut read still takes the bytes that are there; the rest stay zero.
    unsigned char block[probeGeometryBytes] = {};
    if (readExactly(in, block, probeGeometryBytes) || cut == CutProbeBlock::ZeroFilled)
        geometry = unpackGeometry(block);
    return version;
}

SettingsHead readSettingsHead(const std::string& settingsPath) {
    SettingsHead head;
    // A FIFO or a device at the settings path reads as no file: never wait.
    const std::string bytes = readRegularFileStart(settingsPath, 1 + probeGeometryBytes);
    SettingsBytes in{bytes};
    head.version = readSettingsHead(in, head.geometry, CutProbeBlock::ZeroFilled);
    return head;
}

void readSettingsRest(SettingsBytes& in, ShellState& shell, bool measurementGiven) {
    SavedCurves& saved = shell.saved;
    PlotView& view = shell.view;
    // Fixed-size fields: each is taken whole or not at all.
    if (!readInt32(in, shell.consoleWindowPosition) || !readInt32(in, view.plotWindowPosition) ||
        !readFloat(in, shell.readoutFrequency) || !readInt8(in, view.screenMode) ||
        !readInt8(in, view.gridMode) || !readInt32(in, saved.savedPlotCode) ||
        !readFloat(in, saved.savedValueLow) || !readFloat(in, saved.savedValueHigh) ||
        !readFloat(in, saved.savedStartFrequency) || !readFloat(in, saved.savedEndFrequency)) {
        return;
    }
    if (readText(in, saved.savedFileName) != TextRead::Whole) return;
    if (readText(in, saved.savedTitle) != TextRead::Whole) return;

    std::int32_t imageSize = 0;
    if (!readInt32(in, imageSize)) return;
    if (imageSize != 0) {
        if (!isSnapshotSize(imageSize)) return;  // the layout behind it is unknown
        if (!readExactly(in, saved.savedImage, static_cast<std::size_t>(imageSize))) {
            dropSnapshot(saved);
            return;
        }
        if (snapshotHeaderMatches(saved.savedImage, imageSize)) {
            saved.savedImageSize = imageSize;
            saved.overlayState = OverlayState::saved;
        } else {
            dropSnapshot(saved);
        }
    } else {
        dropSnapshot(saved);
    }

    if (measurementGiven) return;
    std::string path;
    if (readText(in, path) == TextRead::Unsound || path.empty()) return;
    shell.load.measurementPath = std::move(path);
    shell.load.loadOrigin = LoadOrigin::FreshKeepingProbe;
}

void applyStartDefaults(ShellState& shell) {
    if (shell.load.measurementPath.empty()) shell.load.measurementPath = "Switch.s1p";
    shell.view.screenMode = ScreenMode::size800x600;
    shell.readoutFrequency = 10.0f;
    shell.load.geometry.conductorKind = wireByGauge;
    shell.load.geometry.conductorSize = 0.00825246f;
}

void sanitisePositions(ShellState& shell) {
    if (shell.consoleWindowPosition <= 0) shell.consoleWindowPosition = defaultConsolePosition;
    if (shell.view.plotWindowPosition < 0) shell.view.plotWindowPosition = 0;
}

void readStartSettings(ShellState& shell, const char* measurementArgument) {
    const bool given = measurementArgument != nullptr;
    if (given) shell.load.measurementPath = measurementArgument;
    // Read as far as the longest file can reach; a pipe, a device or a folder
    // at the settings path reads as no file, and never blocks.
    const std::string bytes = readRegularFileStart(shell.settingsPath, settingsFileCapacity);
    SettingsBytes in{bytes};
    shell.settingsVersion = readSettingsHead(in, shell.load.geometry);
    if (shell.settingsVersion == settingsFormatVersion) {
        readSettingsRest(in, shell, given);
        // A file cut before its path still names a file to open.
        if (shell.load.measurementPath.empty()) shell.load.measurementPath = "Switch.s1p";
    } else {
        applyStartDefaults(shell);
    }
    sanitisePositions(shell);
}

void writeSettings(std::string& out, const ShellState& shell) {
    const SavedCurves& saved = shell.saved;
    const PlotView& view = shell.view;
    out += static_cast<char>(settingsFormatVersion);
    unsigned char block[probeGeometryBytes];
    packGeometry(shell.load.geometry, block);
    out.append(reinterpret_cast<const char*>(block), probeGeometryBytes);
    writeInt32(out, shell.consoleWindowPosition);
    writeInt32(out, view.plotWindowPosition);
    writeFloat(out, shell.readoutFrequency);
    out += static_cast<char>(view.screenMode);
    out += static_cast<char>(view.gridMode);
    writeInt32(out, saved.savedPlotCode);
    writeFloat(out, saved.savedValueLow);
    writeFloat(out, saved.savedValueHigh);
    writeFloat(out, saved.savedStartFrequency);
    writeFloat(out, saved.savedEndFrequency);
    writeText(out, saved.savedFileName);
    writeText(out, saved.savedTitle);
    const std::int32_t imageSize = isSnapshotSize(saved.savedImageSize) ? saved.savedImageSize : 0;
    writeInt32(out, imageSize);
    out.append(reinterpret_cast<const char*>(saved.savedImage),
               static_cast<std::size_t>(imageSize));
    writeText(out, shell.load.measurementPath);
}

namespace {

int writeSettingsBytes(int descriptor, const void* content) {
    const std::string& bytes = *static_cast<const std::string*>(content);
    return writeFully(descriptor, bytes.data(), bytes.size());
}

}  // namespace

bool saveSettings(const ShellState& shell) {
    if (shell.settingsPath.empty()) return false;  // no place for settings on this system
    std::string bytes;
    writeSettings(bytes, shell);
    ReplaceFailure failure;
    return replaceFile(shell.settingsPath, writeSettingsBytes, &bytes, Durability::Kept, failure) ==
           ReplaceOutcome::Replaced;
}

}  // namespace vok
