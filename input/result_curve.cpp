// Reading vok's results back and interpolating between the records.
#include "input/result_curve.h"

#include <algorithm>

#include "common/number_text.h"

namespace vok {

namespace {

// Fields end at a comma or a line end, so a record's three fields may share one line or spread
// over several.
bool isSeparator(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

}  // namespace

// Leading numbers of the fields, in threes, become records in the order of ResultPoint's members;
// runs of separators give no empty field, and one or two trailing fields that finish no record are
// dropped.
void readResults(std::string_view text, ResultBuffer& buffer) {
    buffer.lastIndex = -1;
    float record[3] = {};
    int filled = 0;
    std::size_t at = 0;
    // Stopping at maxResultPoints - 1 keeps the ++lastIndex below within points.
    while (at < text.size() && buffer.lastIndex < maxResultPoints - 1) {
        while (at < text.size() && isSeparator(text[at])) ++at;
        if (at >= text.size()) break;
        std::size_t end = at;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        record[filled++] = static_cast<float>(leadingNumber(text.substr(at, end - at)));
        at = end;
        if (filled == 3) {
            ResultPoint& point = buffer.points[++buffer.lastIndex];
            point = {record[0], record[1], record[2]};
            // A fresh record starts as fit until markUnfitRecords flags it.
            buffer.unfit[buffer.lastIndex] = 0;
            filled = 0;
        }
    }
}

// Each line's leading number is a 1-based record number, e.g. a line "3" flags points[2] when
// three or more records were read; other numbers are ignored.
void markUnfitRecords(std::string_view text, ResultBuffer& buffer) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const double line = leadingNumber(text.substr(0, end));
        if (line >= 1 && line <= buffer.lastIndex + 1) buffer.unfit[static_cast<int>(line) - 1] = 1;
        // Skips the newline too, or the whole rest when the last line has none.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// Expects records in rising frequency; upper is the later record of the interval holding f, weight
// its share. Records at 10, 20, 30 and f = 25 give upper 2, weight 0.5; f = 10 gives upper 1,
// weight 0.
ResultPlace placeInResults(const ResultBuffer& buffer, float frequencyMhz) {
    const int k = buffer.lastIndex;
    if (k < 0) return {};
    const ResultPoint* points = buffer.points;
    const float f = frequencyMhz;
    int i = 0;
    while (i <= k && !(f <= points[i].frequency)) ++i;
    if (i > k) return {};  // above every record
    if (i == 0) {
        if (f != points[0].frequency) return {};  // below the first record
        i = 1;                                    // the first interval serves
    }
    // A lone record matched exactly lands here, as i becomes 1.
    if (i > k) return {};  // a single record never contributes

    const ResultPoint& a = points[i - 1];
    const ResultPoint& b = points[i];
    const double span = static_cast<double>(b.frequency) - a.frequency;
    // Two records at the same frequency: take the first rather than divide by zero.
    return {i, span == 0.0 ? 0.0 : (static_cast<double>(f) - a.frequency) / span};
}

PlaceRecords recordsOfPlace(const ResultPlace& place) {
    PlaceRecords records;
    if (place.upper < 1) return records;
    // Only records carrying weight are listed: weight 0 lists the lower, weight 1 the upper.
    if (place.weight < 1.0) records.index[records.count++] = place.upper - 1;
    if (place.weight > 0.0) records.index[records.count++] = place.upper;
    return records;
}

bool restsOnUnfitRecord(const ResultBuffer& buffer, const ResultPlace& place) {
    const PlaceRecords records = recordsOfPlace(place);
    for (int r = 0; r < records.count; ++r)
        if (buffer.unfit[records.index[r]] != 0) return true;
    return false;
}

// place must come from placeInResults with a record found.
void interpolateAt(const ResultBuffer& buffer, const ResultPlace& place, float& permittivity,
                   float& conductivity) {
    const ResultPoint& a = buffer.points[place.upper - 1];
    const ResultPoint& b = buffer.points[place.upper];
    const double t = place.weight;
    permittivity = static_cast<float>((1.0 - t) * a.permittivity + t * b.permittivity);
    conductivity = static_cast<float>((1.0 - t) * a.conductivity + t * b.conductivity);
}

bool interpolateResults(const ResultBuffer& buffer, float frequencyMhz, float& permittivity,
                        float& conductivity) {
    const ResultPlace place = placeInResults(buffer, frequencyMhz);
    // On failure permittivity and conductivity keep their values.
    if (place.upper < 0) return false;
    interpolateAt(buffer, place, permittivity, conductivity);
    return true;
}

}  // namespace vok
