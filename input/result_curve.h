// vok's results as a curve: the records of a results file read back, and the
// values between them. zav averages these curves; `vok --nec` gives the
// values of one measurement in the same way, so that a measurement alone in a
// job and the measurement itself give the same numbers.
#pragma once

#include <cstdint>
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
    // 1 for a record of a point where no soil fits the measurement (soilFits
    // of the sweep): its values are no soil's, and nothing that rests on
    // them is either. The results file cannot say so; vok marks its own, and
    // zav those that vok lists (markUnfitRecords).
    std::uint8_t unfit[maxResultPoints] = {};
    int lastIndex = -1;
};

// Reads records of three numbers separated by commas and line ends, up to
// maxResultPoints; an incomplete last record is not counted. No record is
// marked unfit.
void readResults(std::string_view text, ResultBuffer& buffer);

// Marks the records that `vok --unfit` lists: each line begins with the
// number of a results line (1 for the first). Numbers beyond the records
// read are passed over.
void markUnfitRecords(std::string_view text, ResultBuffer& buffer);

// Where a frequency falls among the records: `upper` is the record above it
// (or at it) and `weight` that record's share of the value, 0 ... 1; the
// record below takes the rest. `upper` -1: the curve does not reach there.
struct ResultPlace {
    int upper = -1;
    double weight = 0.0;
};
ResultPlace placeInResults(const ResultBuffer& buffer, float frequencyMhz);

// The records whose values a place takes a share of (one or two), in
// ascending order; `count` says how many.
struct PlaceRecords {
    int index[2] = {};
    int count = 0;
};
PlaceRecords recordsOfPlace(const ResultPlace& place);

// True when a record that the place takes a share of is marked unfit.
bool restsOnUnfitRecord(const ResultBuffer& buffer, const ResultPlace& place);

// The curve's values at `frequencyMhz`, on the straight line between the two
// records around it; a frequency equal to a record's takes that record's
// values. False where the curve does not reach: below its first record,
// above its last, or a curve of fewer than two records. The records are taken
// in ascending frequency, as vok writes them.
bool interpolateResults(const ResultBuffer& buffer, float frequencyMhz, float& permittivity,
                        float& conductivity);
// The same at a place found by placeInResults (which must reach).
void interpolateAt(const ResultBuffer& buffer, const ResultPlace& place, float& permittivity,
                   float& conductivity);

}  // namespace vok
