// vok's results as a curve: the records of a results file read back, and the
// values between them. zav averages these curves; `vok --nec` gives the
// values of one measurement in the same way, so that a measurement alone in a
// job and the measurement itself give the same numbers.
#pragma once

#include <string_view>

namespace vok {

inline constexpr int maxResultPoints = 8192;

// One record of vok's results: frequency in MHz, relative permittivity,
// conductivity in mS/m.
struct ResultPoint {
    float frequency = 0.0f;
    float permittivity = 0.0f;
    float conductivity = 0.0f;
};

// The curve of one measurement; reused for every measurement.
struct ResultBuffer {
    ResultPoint points[maxResultPoints];
    int lastIndex = -1;
};

// Reads records of three numbers separated by commas and line ends, up to
// maxResultPoints; an incomplete last record is not counted.
void readResults(std::string_view text, ResultBuffer& buffer);

// The curve's values at `frequencyMhz`, on the straight line between the two
// records around it; a frequency equal to a record's takes that record's
// values. False where the curve does not reach: below its first record,
// above its last, or a curve of fewer than two records. The records are taken
// in ascending frequency, as vok writes them.
bool interpolateResults(const ResultBuffer& buffer, float frequencyMhz, float& permittivity,
                        float& conductivity);

}  // namespace vok
