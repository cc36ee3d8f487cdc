// The settings of a load that the shell holds and the reader reads: where the
// load comes from, the common-mode handling of the file and the form in which
// complex quantities are stored for display. Each keeps the number the shell
// has always used for it.
#pragma once

namespace vok {

// Where a load comes from. A fresh load is the first of a file; the panel's
// common-mode switch turns a fresh origin into its positive counterpart, a
// reload that keeps the switched cmMode.
enum class LoadOrigin : int {
    FreshKeepingProbe = -2,      // fresh, the probe is known: a file's dimensions line is ignored
    FreshTakingDimensions = -1,  // fresh, a dimensions line in the file describes the probe
    Reload = 0,                  // a reload once the plot window has opened
    SwitchedAfterTaking = 1,     // reloads after the common-mode switch, before the plot
    SwitchedAfterKeeping = 2,    // window first opened
};

inline bool isFreshLoad(LoadOrigin origin) {
    return static_cast<int>(origin) < 0;
}

// The origin of the reload the common-mode switch asks for: a fresh origin
// becomes its positive counterpart, any other stays.
inline LoadOrigin switchedReloadOrigin(LoadOrigin origin) {
    return isFreshLoad(origin) ? static_cast<LoadOrigin>(-static_cast<int>(origin)) : origin;
}

// Common-mode handling of the loaded file. A fresh load starts with the
// negative setting (suppression on); the shell flips the sign to switch
// between it and its positive counterpart (suppression off).
enum class CmMode : int {
    TwoPortSeries = -2,        // two-port: series element from all four S-parameters
    CompanionSuppressed = -1,  // one-port with companion: its path is suppressed
    None = 0,                  // no common-mode handling
    CompanionShown = 1,        // one-port with companion: read and shown, not suppressed
    TwoPortTransmission = 2,   // two-port: from the transmission alone
};

// The setting a fresh load of a file with this many ports (1 or 2) starts with.
inline CmMode freshCmMode(int portCount) {
    return static_cast<CmMode>(-portCount);
}
// The other setting of the same file (None stays None).
inline CmMode switchedCmMode(CmMode mode) {
    return static_cast<CmMode>(-static_cast<int>(mode));
}
// A one-port file whose companion file is read.
inline bool companionInUse(CmMode mode) {
    return mode == CmMode::CompanionSuppressed || mode == CmMode::CompanionShown;
}
// The user switched the suppression off.
inline bool suppressionOff(CmMode mode) {
    return static_cast<int>(mode) > 0;
}

// How complex quantities are stored for display (and the plot window names them).
enum class ComponentMode : int {
    RealImaginary = 0,
    MagnitudePhase = 1,
    MagnitudeUnwrappedPhase = 2,  // phase continued across jumps of a whole turn
};

}  // namespace vok
