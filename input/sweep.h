// The loaded measurement: up to 8192 points with their frequency, the measured
// and converted quantities shown by the plot window, and the fit results.
#pragma once

#include <cstdint>
#include <memory>

#include "model/fit.h"

namespace vok {

inline constexpr int sweepCapacity = 8192;

enum class FileVariant : std::int8_t { FreqTable = 0, Touchstone = 1, FreqParenTable = 2 };
enum class DataFormat : std::int8_t { RealImaginary = 0, MagnitudeAngle = 1, DecibelAngle = 2 };

// Two float columns of one complex quantity: real/imaginary or magnitude/phase
// (degrees). second(-1) holds the running phase-unwrap offset, never a point.
struct CurvePair {
    float first[sweepCapacity] = {};
    float secondWithOffset[sweepCapacity + 1] = {};

    float& second(int index) { return secondWithOffset[index + 1]; }
    float second(int index) const { return secondWithOffset[index + 1]; }
};

// Plot numbers of the pairs in Sweep::plotPairs (entries 0 and 1 are unused;
// plots 0 and 1 show the fit results).
inline constexpr int firstPairPlot = 2;
inline constexpr int lastPairPlot = 6;

struct Sweep {
    double frequency[sweepCapacity] = {};  // MHz
    int lastIndex = -1;                    // -1: nothing loaded
    CurvePair plotPairs[lastPairPlot + 1];
    int phaseWraps[lastPairPlot + 1] = {};  // -1 once a phase jump was stored

    float permittivity[sweepCapacity] = {};  // relative, 0 ... 9999.9
    float conductivity[sweepCapacity] = {};  // mS/m, 0 ... 9999.9
    float lossTangent[sweepCapacity] = {};
    float skinDepth[sweepCapacity] = {};                // metres when metricUnits, else feet
    std::int8_t beyondQuarterWave[sweepCapacity] = {};  // -1: longer than a quarter wave
    float fitResidual[sweepCapacity] = {};              // FitResult::fitResidual, 0 ... 9999.9

    FileVariant fileVariant = FileVariant::Touchstone;
    int portCount = 1;
    DataFormat dataFormat = DataFormat::RealImaginary;
    float referenceImpedance = 50;  // ohms
    int lastPlot = 0;
    int commentWidth = 0;
};

// True when the fit reproduced the point's impedance (its residual is at most
// fitResidualLimit) with a soil that can be: no soil has a relative
// permittivity below 1, that of empty space. A fit below it (a probe in inches
// read as millimetres) reproduces the impedance with no soil at all.
inline constexpr float leastSoilPermittivity = 1;
inline bool soilFits(const Sweep& sweep, int index) {
    return soilFits(sweep.fitResidual[index]) && sweep.permittivity[index] >= leastSoilPermittivity;
}
// Points 0 ... lastIndex where no soil fits.
int unfittedPointCount(const Sweep& sweep);

// Keeps the fit's results for point `index`.
inline void storeFitResult(Sweep& sweep, int index, const FitResult& result) {
    sweep.permittivity[index] = result.permittivity;
    sweep.conductivity[index] = result.conductivity;
    sweep.lossTangent[index] = result.lossTangent;
    sweep.skinDepth[index] = result.skinDepth;
    sweep.beyondQuarterWave[index] = result.beyondQuarterWave;
    sweep.fitResidual[index] = result.fitResidual;
}

// A fresh Sweep, equal to Sweep{}, in memory the system hands out zero-filled:
// columns that a load never writes (most curve pairs of a one-port file) are
// then never mapped, which shortens a batch conversion. Null when memory is
// short.
struct SweepDeleter {
    void operator()(Sweep* sweep) const;
};
using SweepPointer = std::unique_ptr<Sweep, SweepDeleter>;
SweepPointer newSweep();

}  // namespace vok
