/*
 * Exercises the binary settings file of the shell. writeSettings encodes a ShellState into a byte
 * string. readSettingsHead reads the version byte and the probe geometry, and readSettingsRest,
 * called only when that version equals settingsFormatVersion, reads the window positions, readout,
 * saved curves, snapshot and measurement path. readStartSettings and saveSettings apply these to
 * the file at settingsPath. The tests check the exact byte layout and round trips, and that
 * truncated, lying, damaged or non-regular files keep every length within its capacity and leave
 * the fields behind a fault at their start values.
 */
#include "vok/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

using namespace vok;

namespace {

// Each test starts from a default-constructed ShellState, whose fields hold the start values that
// faulty reads are expected to leave in place.
std::unique_ptr<ShellState> freshShell() {
    return std::make_unique<ShellState>();
}

// The string starts empty, so the result is exactly one file image.
std::string encoded(const ShellState& shell) {
    std::string out;
    writeSettings(out, shell);
    return out;
}

// Reads a whole settings file image as the interactive start-up does.
std::unique_ptr<ShellState> readBack(const std::string& bytes, bool measurementGiven = false) {
    auto shell = freshShell();
    SettingsBytes in{bytes};
    // The version is stored even when it does not match, so an empty image shows 0 and any other
    // image shows its first byte.
    shell->settingsVersion = readSettingsHead(in, shell->load.geometry);
    if (shell->settingsVersion == settingsFormatVersion)
        readSettingsRest(in, *shell, measurementGiven);
    return shell;
}

// Writes value low byte first, the order the file uses for its int32 fields; offset + 4 must not
// pass the end of bytes.
void putInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// A snapshot of the given window size with a sound header and a pattern.
void fillSnapshot(SavedCurves& saved, int width, int height) {
    // The header holds width*8+1 and the height as 16-bit little-endian values; for 512x384 that
    // is 4097, giving bytes 0x01 0x10, then 0x80 0x01.
    const int widthCode = width * 8 + 1;
    saved.savedImage[0] = static_cast<std::uint8_t>(widthCode);
    saved.savedImage[1] = static_cast<std::uint8_t>(widthCode >> 8);
    saved.savedImage[2] = static_cast<std::uint8_t>(height);
    saved.savedImage[3] = static_cast<std::uint8_t>(height >> 8);
    // The pixels follow the 4-byte header, and the i*7 pattern makes any shifted or torn copy fail
    // a memcmp.
    for (int i = 4; i < 4 + width * height; ++i)
        saved.savedImage[i] = static_cast<std::uint8_t>(i * 7);
    // For example, 512x384 gives 4 + 196608 = 196612 bytes.
    saved.savedImageSize = 4 + width * height;
}

std::unique_ptr<ShellState> sampleShell() {
    auto shell = freshShell();
    ProbeGeometry& g = shell->load.geometry;
    // conductorKind comes out of this list as -2, as the cut test expects.
    g = {0.3f, 0.02f, 0.08f, 0.01f, 0.002f, 0.0005f, -1.5f, -2, -7, 12, 255};
    // y 100 sits in the high 16 bits and x -8 in the low 16 bits as 0xFFF8, so a negative
    // coordinate must survive the round trip.
    shell->consoleWindowPosition = (100 << 16) | (0xFFFF & -8);
    shell->view.plotWindowPosition = (20 << 16) | 30;
    shell->readoutFrequency = 12.5f;
    shell->view.screenMode = 12;
    shell->view.gridMode = 5;
    SavedCurves& saved = shell->saved;
    saved.savedPlotCode = 12 * 64 + 4 + 3;
    saved.savedValueLow = -1;
    saved.savedValueHigh = 250;
    saved.savedStartFrequency = 1;
    saved.savedEndFrequency = 100;
    saved.savedFileName = "probe.s1p";
    saved.savedTitle = "3.65  CM suppression disabled";
    shell->load.measurementPath = "data/probe one.s1p";
    return shell;
}

}  // namespace

TEST(SettingsFile, LaysOutEveryFieldLittleEndianWithoutPadding) {
    auto shell = freshShell();
    shell->load.measurementPath = "Switch.s1p";
    shell->consoleWindowPosition = defaultConsolePosition;
    shell->readoutFrequency = 10;
    shell->load.geometry.conductorKind = 1;
    const std::string bytes = encoded(*shell);
    // 93 = 67 bytes of fixed fields, three empty 4-byte lengths for name, title and snapshot, and
    // a 4-byte path length followed by the 10 path characters.
    ASSERT_EQ(bytes.size(), 93u);
    // Byte 0 holds the format version, which is also 93.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 93);
    EXPECT_EQ(bytes[29], 1);                                             // conductorKind
    // 848 is 0x0350 and 400 is 0x0190, so x fills the low 16 bits and y the high 16 bits, each
    // little-endian.
    EXPECT_EQ(bytes.substr(33, 4), std::string("\x50\x03\x90\x01", 4));  // x 848, y 400
    EXPECT_EQ(bytes.substr(41, 4), std::string("\x00\x00\x20\x41", 4));  // 10.0f
    EXPECT_EQ(bytes[45], 19);                                            // screen mode
    EXPECT_EQ(bytes.substr(67, 12), std::string(12, '\0'));  // no name, no title, no snapshot
    // The path is an int32 length followed by its characters, with no terminator.
    EXPECT_EQ(bytes.substr(79), std::string("\x0a\0\0\0Switch.s1p", 14));
}

TEST(SettingsFile, ReadsBackWhatItWroteWithASnapshotOfEachWindowSize) {
    // Zero means no snapshot; the other sizes all take a snapshot through fillSnapshot.
    const int sizes[][2] = {{0, 0}, {512, 384}, {640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        auto shell = sampleShell();
        if (size[0] != 0) fillSnapshot(shell->saved, size[0], size[1]);
        const std::string bytes = encoded(*shell);
        // 83 fixed bytes (the 67 of the head plus four 4-byte lengths) plus name 9, title 29, path
        // 18 and the snapshot bytes.
        EXPECT_EQ(bytes.size(), 83u + 9 + 29 + 18 + shell->saved.savedImageSize);

        auto back = readBack(bytes);
        // The geometry is compared as packed bytes, so every field, float or integer, must come
        // back bit for bit.
        unsigned char written[probeGeometryBytes], read[probeGeometryBytes];
        packGeometry(shell->load.geometry, written);
        packGeometry(back->load.geometry, read);
        EXPECT_EQ(std::memcmp(written, read, probeGeometryBytes), 0);
        EXPECT_EQ(back->consoleWindowPosition, shell->consoleWindowPosition);
        EXPECT_EQ(back->view.plotWindowPosition, shell->view.plotWindowPosition);
        EXPECT_EQ(back->readoutFrequency, 12.5f);
        EXPECT_EQ(back->view.screenMode, 12);
        EXPECT_EQ(back->view.gridMode, 5);
        EXPECT_EQ(back->saved.savedPlotCode, shell->saved.savedPlotCode);
        EXPECT_EQ(back->saved.savedValueLow, -1);
        EXPECT_EQ(back->saved.savedValueHigh, 250);
        EXPECT_EQ(back->saved.savedStartFrequency, 1);
        EXPECT_EQ(back->saved.savedEndFrequency, 100);
        EXPECT_EQ(back->saved.savedFileName, "probe.s1p");
        EXPECT_EQ(back->saved.savedTitle, shell->saved.savedTitle);
        EXPECT_EQ(back->saved.savedImageSize, shell->saved.savedImageSize);
        EXPECT_EQ(std::memcmp(back->saved.savedImage, shell->saved.savedImage, savedImageCapacity),
                  0);
        // overlayState follows the snapshot: it is saved only when a snapshot was read.
        EXPECT_EQ(back->saved.overlayState,
                  size[0] != 0 ? OverlayState::saved : OverlayState::none);
        EXPECT_EQ(back->load.measurementPath, "data/probe one.s1p");
        EXPECT_EQ(back->load.loadOrigin,
                  LoadOrigin::FreshKeepingProbe);  // the stored file keeps the stored probe
    }
}

TEST(SettingsFile, AFileGivenOnTheCommandLineWinsOverTheStoredOne) {
    // The stored path is dropped and the origin takes the dimensions, while the saved curve fields
    // are still read.
    const auto back = readBack(encoded(*sampleShell()), true);
    EXPECT_EQ(back->load.measurementPath, "");
    EXPECT_EQ(back->load.loadOrigin, LoadOrigin::FreshTakingDimensions);
    EXPECT_EQ(back->saved.savedFileName, "probe.s1p");
}

// Files that lie about their lengths or end early: nothing beyond fixed
// capacities is allocated, what was read before the fault stays, and the
// fields behind it keep their start values.
TEST(SettingsFile, ReadsALyingFileAsFarAsItIsSound) {
    auto source = sampleShell();
    fillSnapshot(source->saved, 512, 384);
    const std::string good = encoded(*source);
    // These are the int32 length offsets in this image: the name length at 67, the title length at
    // 67+4+9 = 80, the snapshot size at 80+4+29 = 113, and the path length after 4 more bytes and
    // 196612 snapshot bytes.
    const std::size_t nameLength = 67, titleLength = 80, imageSize = 113,
                      pathLength = 113 + 4 + 196612;

    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
        const char* fileName;  // as read
        bool snapshot;
        const char* path;
    };
    // Each case writes one bad length. The fields after it keep their start values; only the
    // negative path length, the last field, leaves the snapshot in place. 786437 is one byte more
    // than a 1024x768 snapshot, and 1000 fits no window.
    const Case cases[] = {
        {"negative name length", nameLength, -1, "", false, ""},
        {"huge name length", nameLength, 0x7FFFFFFF, "", false, ""},
        {"huge title length", titleLength, 1 << 30, "probe.s1p", false, ""},
        {"snapshot larger than any window", imageSize, 786437, "probe.s1p", false, ""},
        {"snapshot of no window size", imageSize, 1000, "probe.s1p", false, ""},
        {"negative snapshot size", imageSize, -196612, "probe.s1p", false, ""},
        {"negative path length", pathLength, -5, "probe.s1p", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        putInt32(bytes, c.offset, c.value);
        const auto back = readBack(bytes);
        // The readout lies before every length field, so it must survive each case.
        EXPECT_EQ(back->readoutFrequency, 12.5f);
        EXPECT_EQ(back->saved.savedFileName, c.fileName);
        EXPECT_EQ(back->saved.savedImageSize != 0, c.snapshot);
        EXPECT_EQ(back->saved.overlayState, c.snapshot ? OverlayState::saved : OverlayState::none);
        EXPECT_EQ(back->load.measurementPath, c.path);
        // The stored path was not taken, so the origin takes the dimensions.
        EXPECT_EQ(back->load.loadOrigin, LoadOrigin::FreshTakingDimensions);
    }

    // A snapshot whose header does not describe its size is dropped, and the
    // path behind it, whose place is still known, is read.
    std::string bytes = good;
    // This is the low byte of width*8+1 in the snapshot header; 0x7F yields a width code that fits
    // no window, while the stored size 196612 still tells where the path starts.
    bytes[imageSize + 4] = 0x7F;
    auto back = readBack(bytes);
    EXPECT_EQ(back->saved.savedImageSize, 0);
    EXPECT_EQ(back->saved.overlayState, OverlayState::none);
    EXPECT_EQ(back->load.measurementPath, "data/probe one.s1p");
}

TEST(SettingsFile, AFileCutAnywhereKeepsTheFieldsBeforeTheCut) {
    auto source = sampleShell();
    const std::string whole = encoded(*source);
    // Every prefix from empty to one byte short of the whole image.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const auto back = readBack(whole.substr(0, length));
        EXPECT_EQ(back->settingsVersion, length == 0 ? 0 : 93);
        // The geometry arrives whole or not at all: conductorKind is at byte 29 but reads -2 only
        // once all 32 bytes after the version are present.
        EXPECT_EQ(back->load.geometry.conductorKind, length >= 33 ? -2 : 0);
        // The readout is the float at bytes 41 to 44.
        EXPECT_EQ(back->readoutFrequency, length >= 45 ? 12.5f : 0.0f);
        // savedEndFrequency ends at byte 66, just before the name length at 67.
        EXPECT_EQ(back->saved.savedEndFrequency, length >= 67 ? 100.0f : 0.0f);
        // A text cut short is blank-filled to its stored length.
        if (length >= 71 && length < 80) {
            // For length 75, four characters arrive, so "prob" plus five blanks fills the stored
            // length of 9.
            EXPECT_EQ(back->saved.savedFileName,
                      std::string("probe.s1p").substr(0, length - 71).append(80 - length, ' '));
        }
        EXPECT_EQ(back->saved.savedImageSize, 0);
        // Until the path characters begin, 18 bytes before the end, the path stays empty.
        if (length < whole.size() - 18) {
            EXPECT_EQ(back->load.measurementPath, "");
        }
    }
    // A path cut short is blank-filled too.
    EXPECT_EQ(readBack(whole.substr(0, whole.size() - 4))->load.measurementPath,
              "data/probe one    ");

    // A snapshot cut short is dropped rather than shown torn.
    fillSnapshot(source->saved, 640, 480);
    const std::string withSnapshot = encoded(*source);
    // The cuts fall just after the header, among the pixels, and one byte short of the 640*480+4 =
    // 307204 snapshot bytes.
    for (const std::size_t cut : {4u, 1000u, 307203u}) {
        SCOPED_TRACE(cut);
        // The snapshot begins at 83+9+29-4 = 117, since the path length lies after it, so each
        // image ends cut bytes into the snapshot.
        const auto back = readBack(withSnapshot.substr(0, 83 + 9 + 29 + cut - 4));
        EXPECT_EQ(back->saved.savedImageSize, 0);
        EXPECT_EQ(back->saved.overlayState, OverlayState::none);
        EXPECT_EQ(back->saved.savedTitle, source->saved.savedTitle);
    }
}

TEST(SettingsFile, StartUpAppliesDefaultsWithoutAValidFileAndSanitisesPositions) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        const char* argument;
        const char* path;
        float readout;
        std::int8_t kind;
    };
    auto stored = sampleShell();
    // Both stored positions are off-screen, and start-up must bring both back to their defaults.
    stored->consoleWindowPosition = -(1 << 16);  // top edge above the screen
    stored->view.plotWindowPosition = -1;
    std::string otherVersion = encoded(*stored);
    // Any other version byte makes the reader skip the rest, as if there were no file.
    otherVersion[0] = 92;
    // Without a usable file the defaults apply (path Switch.s1p, readout 10, conductorKind 1), and
    // a file argument replaces the path in either case. A file of only the version byte leaves the
    // numbers at their zero start values but still gets the default path.
    const Case cases[] = {
        {"no file", "", nullptr, "Switch.s1p", 10, 1},
        {"another version", otherVersion, nullptr, "Switch.s1p", 10, 1},
        {"another version, file given", otherVersion, "x.csv", "x.csv", 10, 1},
        {"valid file", encoded(*stored), nullptr, "data/probe one.s1p", 12.5f, -2},
        {"valid file, file given", encoded(*stored), "x.csv", "x.csv", 12.5f, -2},
        {"only the version byte", std::string(1, 93), nullptr, "Switch.s1p", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto shell = freshShell();
        // Each case has its own file in the temporary folder, and empty bytes leave that file
        // absent.
        shell->settingsPath = dir.file(c.what);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(writeFileText(shell->settingsPath, c.bytes));
        }
        readStartSettings(*shell, c.argument);
        EXPECT_EQ(shell->load.measurementPath, c.path);
        EXPECT_EQ(shell->readoutFrequency, c.readout);
        EXPECT_EQ(shell->load.geometry.conductorKind, c.kind);
        // Positions are checked in every case, including the valid file whose stored positions
        // were off-screen.
        EXPECT_EQ(shell->consoleWindowPosition, defaultConsolePosition);
        EXPECT_EQ(shell->view.plotWindowPosition, 0);
        if (c.kind == 1) {
            // An exact float comparison: the default conductor size must match bit for bit.
            EXPECT_EQ(shell->load.geometry.conductorSize, 0.00825246f);
            EXPECT_EQ(shell->view.screenMode, 19);
        }
    }
}

// What is no regular file at the settings path reads as no file at all, at
// once: a FIFO without a writer (which would block an open for reading), a
// folder, a device. Saving leaves them alone.
TEST(SettingsFile, WhatIsNoRegularFileReadsAsNoFileWithoutWaiting) {
    TempDir dir;
    // No writer ever opens the FIFO, so a blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    for (const std::string& path :
         {dir.file("fifo"), dir.file("folder"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        auto shell = freshShell();
        shell->settingsPath = path;
        readStartSettings(*shell, nullptr);
        EXPECT_EQ(shell->settingsVersion, 0);
        EXPECT_EQ(shell->load.measurementPath, "Switch.s1p");
        EXPECT_EQ(shell->view.screenMode, 19);
        // Saving refuses each of these paths.
        EXPECT_FALSE(saveSettings(*shell));
    }
    struct stat status {};
    ASSERT_EQ(::lstat(dir.file("fifo").c_str(), &status), 0);
    // lstat shows the FIFO was not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(SettingsFile, SaveReplacesTheFileWholeOrLeavesTheOldOne) {
    TempDir dir;
    auto shell = sampleShell();
    shell->settingsPath = dir.file("vok.ini");
    ASSERT_TRUE(saveSettings(*shell));
    // The file on disk holds exactly the bytes writeSettings encodes.
    EXPECT_EQ(readFileText(shell->settingsPath), encoded(*shell));
    // The temporary file is gone: the folder holds the settings alone.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"vok.ini"});

    // A save whose write fails (a disk that is full) leaves the old file whole
    // and removes its temporary file.
    const std::string before = readFileText(shell->settingsPath);
    // The readout is changed so that a partial or completed save would differ from the old file.
    shell->readoutFrequency = 99;
    // Forking confines the file size limit to the child.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes is below the encoded size, so the temporary file cannot be written whole.
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(saveSettings(*shell) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reported success";
    EXPECT_EQ(readFileText(shell->settingsPath), before);
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"vok.ini"});

    // A folder that does not exist makes the save fail.
    shell->settingsPath = dir.file("missing/vok.ini");
    EXPECT_FALSE(saveSettings(*shell));
}

// Random damage anywhere in a file: the reader never leaves a length beyond
// its capacity or a snapshot of a size no window has.
TEST(SettingsFile, RandomlyDamagedFilesAreReadWithinCapacities) {
    auto source = sampleShell();
    fillSnapshot(source->saved, 512, 384);
    const std::string good = encoded(*source);
    // The fixed seed gives every run the same 300 damaged files, so a failing round can be
    // replayed by its number.
    std::mt19937 random(93);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        const int damages = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damages; ++d) {
            // Mostly the head, where the lengths are, sometimes anywhere.
            const std::size_t limit = random() % 4 == 0 ? bytes.size() : 130;
            bytes[random() % limit] = static_cast<char>(random());
        }
        // About a third of the rounds also cut the file to a random shorter length.
        if (random() % 3 == 0) bytes.resize(random() % bytes.size());
        auto shell = freshShell();
        SettingsBytes in{bytes};
        if (readSettingsHead(in, shell->load.geometry) == settingsFormatVersion)
            readSettingsRest(in, *shell, false);
        SCOPED_TRACE(round);
        const std::int32_t size = shell->saved.savedImageSize;
        // A snapshot left behind must be empty or of a size isSnapshotSize accepts.
        EXPECT_TRUE(size == 0 || isSnapshotSize(size));
        EXPECT_EQ(shell->saved.overlayState, size != 0 ? OverlayState::saved : OverlayState::none);
        EXPECT_LE(shell->saved.savedFileName.size(),
                  static_cast<std::size_t>(settingsTextCapacity));
        EXPECT_LE(shell->saved.savedTitle.size(), static_cast<std::size_t>(settingsTextCapacity));
        EXPECT_LE(shell->load.measurementPath.size(),
                  static_cast<std::size_t>(settingsTextCapacity));
    }
}
